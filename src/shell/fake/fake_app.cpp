#include "shell/fake/fake_app.hpp"

#include <cstdio>

namespace kestro {

Result<void> FakeWindow::step(const std::string& operation, bool /*applied*/) {
  log_.push_back(label_ + " " + operation);
  if (auto it = failures_.find(operation); it != failures_.end()) return make_error(it->second);
  return success();
}

Result<void> FakeWindow::step(const std::string& operation, const std::string& detail) {
  log_.push_back(label_ + " " + operation + " " + detail);
  if (auto it = failures_.find(operation); it != failures_.end()) return make_error(it->second);
  return success();
}

namespace {
std::string yes_no(bool value) {
  return value ? "true" : "false";
}
std::string number_text(double value) {
  std::string text = std::to_string(value);
  text.erase(text.find_last_not_of('0') + 1);
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}
}  // namespace

Result<void> FakeWindow::set_shadow(bool shadow) {
  return step("set_shadow", yes_no(shadow));
}
Result<void> FakeWindow::set_click_through(bool click_through) {
  return step("set_click_through", yes_no(click_through));
}
Result<void> FakeWindow::set_keep_on_top(bool on_top) {
  return step("set_keep_on_top", yes_no(on_top));
}
Result<WindowSize> FakeWindow::outer_size() {
  if (auto done = step("outer_size", true); !done) return std::move(done).take_error();
  return outer_size_;
}
Result<double> FakeWindow::scale_factor() {
  if (auto done = step("scale_factor", true); !done) return std::move(done).take_error();
  return scale_;
}
Result<void> FakeWindow::move_to(std::int32_t x, std::int32_t y) {
  return step("move_to", std::to_string(x) + "," + std::to_string(y));
}
Result<void> FakeWindow::resize_to(double width, double height) {
  return step("resize_to", number_text(width) + "x" + number_text(height));
}

void FakeWindow::keep_page_live_while_hidden(bool live) {
  (void)step("keep_page_live_while_hidden", yes_no(live));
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

Result<void> FakeShortcuts::release_all() {
  calls.emplace_back("release_all");
  claimed.clear();
  return success();
}

bool FakeShortcuts::is_claimed(const ArmedHotkey& combination) {
  return claimed.count(combination.id) != 0;
}

Result<void> FakeShortcuts::claim(const ArmedHotkey& combination) {
  char id[16];
  std::snprintf(id, sizeof id, "0x%08X", combination.id);
  calls.push_back(std::string("claim ") + id);
  for (std::uint32_t held : taken) {
    if (held == combination.id) return make_error("the combination is held by another program");
  }
  claimed[combination.id] = combination;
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

void FakeApp::remove_window(const std::string& label) {
  windows_.erase(label);
}

FakeTray& FakeApp::add_tray() {
  tray_ = std::make_unique<FakeTray>();
  return *tray_;
}

void FakeApp::clear_records() {
  window_log_.clear();
  events_.clear();
  shell_clipboard_.clear();
  shortcuts_.calls.clear();
  if (tray_) {
    tray_->icons.clear();
    tray_->tooltips.clear();
  }
  desktop_.clear_records();
}

void FakeApp::spawn_desktop_task(std::function<void()> work) {
  tasks_.push_back(std::move(work));
  ++desktop_tasks_queued_;
}

int FakeApp::run_tasks() {
  desktop_tasks_queued_ = 0;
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

Result<TrayIcon*> FakeApp::tray_create(TrayIconSetup setup) {
  if (tray_create_failure_) return make_error(*tray_create_failure_);
  FakeTray& tray = add_tray();
  if (setup.image) tray.icons.push_back(*setup.image);
  tray.tooltips.push_back(setup.tooltip);
  tray.setup = std::move(setup);
  return static_cast<TrayIcon*>(&tray);
}

Result<void> FakeApp::broadcast_event(std::string_view name, const Json& payload) {
  if (event_failure_) return make_error(*event_failure_);
  events_.push_back(SentEvent{std::string(name), payload});
  return success();
}

Result<void> FakeApp::emit_event_to(std::string_view label, std::string_view name,
                                    const Json& payload) {
  if (event_failure_) return make_error(*event_failure_);
  events_.push_back(SentEvent{std::string(label) + ":" + std::string(name), payload});
  return success();
}

Result<void> FakeApp::clipboard_put_text(std::string_view text) {
  if (shell_clipboard_failure_) return make_error(*shell_clipboard_failure_);
  shell_clipboard_.emplace_back(text);
  desktop_.external_copy(std::string(text));
  return success();
}

void FakeApp::run_after(std::uint32_t delay_ms, std::function<void()> work) {
  delayed_.push_back(Delayed{now_ms_ + delay_ms, next_order_++, std::move(work)});
}

void FakeApp::advance_ms(std::uint64_t ms) {
  const std::uint64_t until = now_ms_ + ms;
  for (;;) {
    auto next = delayed_.end();
    for (auto it = delayed_.begin(); it != delayed_.end(); ++it) {
      if (it->due_ms > until) continue;
      if (next == delayed_.end() || it->due_ms < next->due_ms ||
          (it->due_ms == next->due_ms && it->order < next->order)) {
        next = it;
      }
    }
    if (next == delayed_.end()) break;
    now_ms_ = next->due_ms;
    auto work = std::move(next->work);
    delayed_.erase(next);
    work();
  }
  now_ms_ = until;
}

CommandReply capture_answer(CapturedAnswer& answer) {
  return CommandReply([&answer](CommandResult result) {
    ++answer.count;
    answer.result = std::move(result);
  });
}

PageCall make_call(FakeApp& app, std::string name, Json args, CapturedAnswer& answer,
                   std::string window_label) {
  PageCall call;
  call.name = std::move(name);
  call.args = std::move(args);
  call.window_label = std::move(window_label);
  call.app = &app;
  call.reply = capture_answer(answer);
  return call;
}

}  // namespace kestro
