// The log-in launch service: an XDG autostart entry ("<config>/autostart/<product>.desktop")
// that starts the program with its launch arguments. Enabling writes the entry whole (a new file
// renamed over the old), disabling removes it, and the query looks whether it is there.

#include "platform/posix/files.hpp"
#include "shell/service_operations.hpp"
#include "shell/services/autostart_entry.hpp"
#include "shell/services/services.hpp"

namespace kestro {
namespace {

class AutostartService : public ShellService {
 public:
  AutostartService(AutostartPlace place, std::vector<std::string> launch_args)
      : place_(std::move(place)), launch_args_(std::move(launch_args)) {}
  std::string_view name() const override { return "autostart"; }

  Result<void> initialise(AppHandle& app) override {
    product_name_ = app.context().config.identity.product_name;
    return success();
  }

  void call(PageCall& call, const UrlScope& scope) override;
  std::vector<std::string_view> operations() const override;

  void enable(PageCall& call) { answer(call, write_entry()); }
  void disable(PageCall& call) { answer(call, remove_file(entry_path())); }
  void is_enabled(PageCall& call) { call.reply.ok(regular_file_exists(entry_path())); }

 private:
  static void answer(PageCall& call, const Result<void>& done) {
    if (!done) return call.reply.fail(done.error());
    call.reply.ok(nullptr);
  }

  std::string entry_path() const {
    return place_.config_dir + "/autostart/" + product_name_ + ".desktop";
  }

  Result<void> write_entry() {
    auto text = autostart_entry_text(product_name_, place_.program_path, launch_args_);
    if (!text) return make_error(text.error());
    return write_file_atomically(entry_path(), text.value(), 0644);
  }

  AutostartPlace place_;
  std::vector<std::string> launch_args_;
  std::string product_name_ = "Kestro";
};

using AutostartOperation = ServiceOperation<void (AutostartService::*)(PageCall& call)>;
constexpr AutostartOperation kAutostartOperations[] = {
    {"autostart.enable", &AutostartService::enable},
    {"autostart.disable", &AutostartService::disable},
    {"autostart.is_enabled", &AutostartService::is_enabled},
};

void AutostartService::call(PageCall& call, const UrlScope& /*scope*/) {
  if (auto* run = find_operation(kAutostartOperations, call.name)) return (this->**run)(call);
  call.reply.fail("command " + call.name + " not found");
}

std::vector<std::string_view> AutostartService::operations() const {
  return operation_names(kAutostartOperations);
}

}  // namespace

std::unique_ptr<ShellService> make_autostart_service(AutostartPlace place,
                                                     std::vector<std::string> launch_args) {
  return std::make_unique<AutostartService>(std::move(place), std::move(launch_args));
}

}  // namespace kestro
