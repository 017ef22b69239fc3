// The log-in launch service: an XDG autostart entry ("<config>/autostart/<product>.desktop")
// that starts the program with its launch arguments. Enabling writes the entry whole (a new file
// renamed over the old), disabling removes it, and the query looks whether it is there.

#include "platform/posix/files.hpp"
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

  void call(PageCall& call, const UrlScope& /*scope*/) override {
    if (call.name == "autostart.enable") return answer(call, enable());
    if (call.name == "autostart.disable") return answer(call, remove_file(entry_path()));
    if (call.name == "autostart.is_enabled") return call.reply.ok(regular_file_exists(entry_path()));
    call.reply.fail("command " + call.name + " not found");
  }

 private:
  static void answer(PageCall& call, const Result<void>& done) {
    if (!done) return call.reply.fail(done.error());
    call.reply.ok(nullptr);
  }

  std::string entry_path() const {
    return place_.config_dir + "/autostart/" + product_name_ + ".desktop";
  }

  Result<void> enable() {
    auto text = autostart_entry_text(product_name_, place_.program_path, launch_args_);
    if (!text) return make_error(text.error());
    return write_file_atomically(entry_path(), text.value(), 0644);
  }

  AutostartPlace place_;
  std::vector<std::string> launch_args_;
  std::string product_name_ = "Kestro";
};

}  // namespace

std::unique_ptr<ShellService> make_autostart_service(AutostartPlace place,
                                                     std::vector<std::string> launch_args) {
  return std::make_unique<AutostartService>(std::move(place), std::move(launch_args));
}

}  // namespace kestro
