#include "shell/services/pending_service.hpp"

#include "shell/services/services.hpp"

namespace kestro {

std::string not_available_text(std::string_view operation) {
  return "operation " + std::string(operation) + " is not available yet";
}

void PendingService::call(PageCall& call, const UrlScope& /*scope*/) {
  call.reply.fail(not_available_text(call.name));
}

namespace {

class AutostartService : public PendingService {
 public:
  explicit AutostartService(std::vector<std::string> launch_args)
      : PendingService("autostart"), launch_args_(std::move(launch_args)) {}

 private:
  std::vector<std::string> launch_args_;
};

class ClipboardService : public PendingService, public PlainClipboard {
 public:
  explicit ClipboardService(ClipboardWriter writer)
      : PendingService("clipboard"), writer_(std::move(writer)) {}
  Result<void> put_text(std::string_view text) override {
    if (!writer_) return make_error("the clipboard service has no writer");
    return writer_(text);
  }

 private:
  ClipboardWriter writer_;
};

}  // namespace

std::unique_ptr<ShellService> make_opener_service() {
  return std::make_unique<PendingService>("opener");
}
std::unique_ptr<ShellService> make_updater_service() {
  return std::make_unique<PendingService>("updater");
}
std::unique_ptr<ShellService> make_process_service() {
  return std::make_unique<PendingService>("process");
}
std::unique_ptr<ShellService> make_clipboard_service(ClipboardWriter writer) {
  return std::make_unique<ClipboardService>(std::move(writer));
}
std::unique_ptr<ShellService> make_autostart_service(std::vector<std::string> launch_args) {
  return std::make_unique<AutostartService>(std::move(launch_args));
}

}  // namespace kestro
