#include "shell/fake/fake_app.hpp"

namespace kestro {

Result<void> FakeWindow::step(const std::string& operation, bool /*applied*/) {
  log_.push_back(label_ + " " + operation);
  if (auto it = failures_.find(operation); it != failures_.end()) return make_error(it->second);
  return success();
}

Result<void> FakeTray::set_icon(const RgbaImage& image) {
  if (icon_failure) return make_error(*icon_failure);
  icons.push_back(image);
  return success();
}

Result<void> FakeTray::set_tooltip(std::string_view text) {
  tooltips.emplace_back(text);
  return success();
}

FakeApp::FakeApp() {
  context_.config.identity = Identity{"Kestro", "0.3.1", "id.kestro.desktop"};
}

FakeWindow& FakeApp::add_window(const std::string& label, WindowHandle handle) {
  auto window = std::make_unique<FakeWindow>(label, handle, window_log_);
  FakeWindow& ref = *window;
  windows_[label] = std::move(window);
  return ref;
}

void FakeApp::remove_window(const std::string& label) { windows_.erase(label); }

FakeTray& FakeApp::add_tray() {
  tray_ = std::make_unique<FakeTray>();
  return *tray_;
}

void FakeApp::clear_records() {
  window_log_.clear();
  events_.clear();
  shell_clipboard_.clear();
  desktop_.clear_records();
}

int FakeApp::run_tasks() {
  int ran = 0;
  while (!tasks_.empty()) {
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    task();
    ++ran;
  }
  return ran;
}

ShellWindow* FakeApp::find_window(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

TrayIcon* FakeApp::tray_find(std::string_view id) {
  return id == "main" ? tray_.get() : nullptr;
}

Result<void> FakeApp::broadcast_event(std::string_view name, const Json& payload) {
  events_.push_back(SentEvent{std::string(name), payload});
  return success();
}

Result<void> FakeApp::clipboard_put_text(std::string_view text) {
  if (shell_clipboard_failure_) return make_error(*shell_clipboard_failure_);
  shell_clipboard_.emplace_back(text);
  desktop_.external_copy(std::string(text));
  return success();
}

PageCall make_call(FakeApp& app, std::string name, Json args, CapturedAnswer& answer,
                   std::string window_label) {
  PageCall call;
  call.name = std::move(name);
  call.args = std::move(args);
  call.window_label = std::move(window_label);
  call.app = &app;
  call.reply = CommandReply([&answer](CommandResult result) {
    ++answer.count;
    answer.result = std::move(result);
  });
  return call;
}

}  // namespace kestro
