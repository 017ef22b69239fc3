#include "shell/services/core_services.hpp"
#include "shell/services/pending_service.hpp"

namespace kestro {
namespace {

// Program information for the pages: name, version and identifier of the built-in configuration.
class AppInfoService : public ShellService {
 public:
  explicit AppInfoService(std::string shell_version) : shell_version_(std::move(shell_version)) {}
  std::string_view name() const override { return "app"; }
  Result<void> initialise(AppHandle& /*app*/) override { return success(); }

  void call(PageCall& call, const UrlScope& /*scope*/) override {
    const Identity& id = call.app->context().config.identity;
    const std::string& op = call.name;
    if (op == "app.name") return call.reply.ok(id.product_name);
    if (op == "app.version") return call.reply.ok(id.version);
    if (op == "app.identifier") return call.reply.ok(id.identifier);
    if (op == "app.shell_version") return call.reply.ok(shell_version_);
    if (op == "app.bundle_type") return call.reply.ok(nullptr);  // not installed from a bundle
    if (op == "app.supports_multiple_windows") return call.reply.ok(true);
    call.reply.fail(not_available_text(op));
  }

 private:
  std::string shell_version_;
};

}  // namespace

std::unique_ptr<ShellService> make_app_info_service(std::string shell_version) {
  return std::make_unique<AppInfoService>(std::move(shell_version));
}

}  // namespace kestro
