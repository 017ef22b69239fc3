// resources.close: a page lets go of a handle it got from a service (an HTTP request, a found
// update). Whichever service holds the handle for that page releases it.

#include "core/json_args.hpp"
#include "shell/service_operations.hpp"
#include "shell/services/services.hpp"

namespace kestro {
namespace {

class ResourcesService : public ShellService {
 public:
  explicit ResourcesService(ResourceHolders holders) : holders_(std::move(holders)) {}
  std::string_view name() const override { return "resources"; }
  Result<void> initialise(AppHandle& /*app*/) override { return success(); }

  void call(PageCall& call, const UrlScope& scope) override;
  std::vector<std::string_view> operations() const override;

  void close(PageCall& call) {
    auto rid = ArgReader(call.name, call.args).u64("rid");
    if (!rid) return call.reply.fail(rid.error());
    for (ResourceHolder* holder : holders_ ? holders_() : std::vector<ResourceHolder*>{}) {
      if (holder->release_resource(rid.value(), call.window_label)) return call.reply.ok(nullptr);
    }
    call.reply.fail("resource id " + std::to_string(rid.value()) + " is invalid");
  }

 private:
  ResourceHolders holders_;
};

using ResourcesOperation = ServiceOperation<void (ResourcesService::*)(PageCall& call)>;
constexpr ResourcesOperation kResourcesOperations[] = {
    {"resources.close", &ResourcesService::close},
};

void ResourcesService::call(PageCall& call, const UrlScope& /*scope*/) {
  if (auto* run = find_operation(kResourcesOperations, call.name)) return (this->**run)(call);
  call.reply.fail("command " + call.name + " not found");
}

std::vector<std::string_view> ResourcesService::operations() const {
  return operation_names(kResourcesOperations);
}

}  // namespace

std::unique_ptr<ShellService> make_resources_service(ResourceHolders holders) {
  return std::make_unique<ResourcesService>(std::move(holders));
}

}  // namespace kestro
