// The process service: ending the program, or ending it and starting it again (after an update
// has put a new program in place). The restart itself happens once the event loop has ended and
// the windows are gone, so the new process finds the single-instance lock free.

#include "core/json_args.hpp"
#include "shell/service_operations.hpp"
#include "shell/services/services.hpp"

namespace kestro {
namespace {

class ProcessService : public ShellService {
 public:
  explicit ProcessService(std::shared_ptr<RelaunchRequest> relaunch)
      : relaunch_(std::move(relaunch)) {}
  std::string_view name() const override { return "process"; }
  Result<void> initialise(AppHandle& /*app*/) override { return success(); }

  void call(PageCall& call, const UrlScope& scope) override;
  std::vector<std::string_view> operations() const override;

  void restart(PageCall& call) {
    if (relaunch_) relaunch_->wanted = true;
    call.app->request_app_exit(0);
    call.reply.ok(nullptr);
  }

  void exit(PageCall& call) {
    auto code = ArgReader(call.name, call.args).optional_i64("code");
    if (!code) return call.reply.fail(code.error());
    const std::int64_t value = code.value().value_or(0);
    if (value < 0 || value > 255)
      return call.reply.fail("exit code out of range: " + std::to_string(value));
    call.app->request_app_exit(static_cast<int>(value));
    call.reply.ok(nullptr);
  }

 private:
  std::shared_ptr<RelaunchRequest> relaunch_;
};

using ProcessOperation = ServiceOperation<void (ProcessService::*)(PageCall& call)>;
constexpr ProcessOperation kProcessOperations[] = {
    {"process.restart", &ProcessService::restart},
    {"process.exit", &ProcessService::exit},
};

void ProcessService::call(PageCall& call, const UrlScope& /*scope*/) {
  if (auto* run = find_operation(kProcessOperations, call.name)) return (this->**run)(call);
  call.reply.fail("command " + call.name + " not found");
}

std::vector<std::string_view> ProcessService::operations() const {
  return operation_names(kProcessOperations);
}

}  // namespace

std::unique_ptr<ShellService> make_process_service(std::shared_ptr<RelaunchRequest> relaunch) {
  return std::make_unique<ProcessService>(std::move(relaunch));
}

}  // namespace kestro
