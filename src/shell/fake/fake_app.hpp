#pragma once
// A recording application for tests: windows that log their operations, events kept in a list,
// and tasks queued until the test runs them.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/fake/fake_desktop.hpp"
#include "shell/shell.hpp"

namespace kestro {

class FakeWindow : public ShellWindow {
 public:
  FakeWindow(std::string label, WindowHandle handle, std::vector<std::string>& log)
      : label_(std::move(label)), handle_(handle), log_(log) {}

  const std::string& label() const override { return label_; }
  WindowHandle native_handle() const override { return handle_; }
  Result<void> show() override { return step("show", visible_ = true); }
  Result<void> hide() override { return step("hide", visible_ = false); }
  Result<void> minimize() override { return step("minimize", minimized_ = true); }
  Result<void> unminimize() override { return step("unminimize", minimized_ = false); }
  Result<void> focus() override { return step("focus", true); }
  bool is_visible() const override { return visible_; }

  // Placement operations log their arguments: "overlay move_to 10,20".
  Result<void> set_shadow(bool shadow) override;
  Result<void> set_click_through(bool click_through) override;
  Result<void> set_keep_on_top(bool on_top) override;
  Result<WindowSize> outer_size() override;
  Result<double> scale_factor() override;
  Result<void> move_to(std::int32_t x, std::int32_t y) override;
  Result<void> resize_to(double width, double height) override;
  void keep_page_live_while_hidden(bool live) override;

  bool minimized() const { return minimized_; }
  // The operation with this name fails with this text from now on.
  void fail(const std::string& operation, std::string text) {
    failures_[operation] = std::move(text);
  }
  void set_outer_size(WindowSize size) { outer_size_ = size; }
  void set_scale(double scale) { scale_ = scale; }

 private:
  Result<void> step(const std::string& operation, bool /*applied*/);
  Result<void> step(const std::string& operation, const std::string& detail);

  std::string label_;
  WindowHandle handle_;
  std::vector<std::string>& log_;
  std::map<std::string, std::string> failures_;
  bool visible_ = false;
  bool minimized_ = false;
  WindowSize outer_size_;
  double scale_ = 1.0;
};

class FakeTray : public TrayIcon {
 public:
  Result<void> set_icon(const RgbaImage& image) override;
  Result<void> set_tooltip(std::string_view text) override;
  Result<void> set_menu(TrayMenu menu) override {
    menus.push_back(std::move(menu));
    return success();
  }
  Result<void> set_title(std::string_view title) override {
    setup.title = std::string(title);
    return success();
  }
  Result<void> set_visible(bool visible) override {
    setup.visible = visible;
    return success();
  }
  Result<void> set_menu_on_left_click(bool on) override {
    setup.menu_on_left_click = on;
    return success();
  }

  std::vector<TrayMenu> menus;  // as given to set_menu
  std::vector<RgbaImage> icons;
  std::vector<std::string> tooltips;
  std::optional<std::string> icon_failure;
  TrayIconSetup setup;  // as given to tray_create
};

// A global-shortcut service that records its calls; combinations in `taken` are held by
// another program.
class FakeShortcuts : public GlobalShortcuts {
 public:
  Result<void> release_all() override;
  bool is_claimed(const ArmedHotkey& combination) override;
  Result<void> claim(const ArmedHotkey& combination) override;

  std::map<std::uint32_t, ArmedHotkey> claimed;
  std::vector<std::uint32_t> taken;
  std::vector<std::string> calls;  // "release_all", "claim 0x00090006"
};

struct SentEvent {
  std::string name;
  Json payload;
};

class FakeApp : public AppHandle {
 public:
  FakeApp();

  FakeWindow& add_window(const std::string& label, WindowHandle handle);
  void remove_window(const std::string& label);
  FakeTray& add_tray();
  // Forgets the recorded window operations, events, clipboard writes, shortcut calls, tray
  // images and tooltips, and desktop calls.
  void clear_records();
  FakeTray* tray() { return tray_.get(); }
  FakeShortcuts& shortcuts() { return shortcuts_; }
  void remove_shortcut_service() { has_shortcuts_ = false; }
  // The program's commands then reach this service (a real one) in place of the recording fake.
  void use_shortcut_service(GlobalShortcuts* service) { shortcut_service_ = service; }
  void fail_tray_create(std::string text) { tray_create_failure_ = std::move(text); }
  // Runs the queued tasks, the desktop worker's among them, in order; answers how many ran.
  int run_tasks();
  // Moves the virtual clock of delayed work on and runs what fell due, in order of due time.
  void advance_ms(std::uint64_t ms);
  std::size_t pending_delayed() const { return delayed_.size(); }

  FakeDesktop& fake_desktop() { return desktop_; }
  AppContext& mutable_context() { return context_; }
  const std::vector<std::string>& window_log() const { return window_log_; }
  const std::vector<SentEvent>& events() const { return events_; }
  std::optional<int> exit_code() const { return exit_code_; }
  std::size_t queued_tasks() const { return tasks_.size(); }
  // How many of the queued tasks were handed to the desktop worker.
  std::size_t queued_desktop_tasks() const { return desktop_tasks_queued_; }
  // The texts written through the shell's plain clipboard service; it fails with this text when
  // set.
  const std::vector<std::string>& shell_clipboard_writes() const { return shell_clipboard_; }
  void fail_shell_clipboard(std::string text) { shell_clipboard_failure_ = std::move(text); }

  const AppContext& context() const override { return context_; }
  Desktop& desktop() override { return desktop_; }
  ShellWindow* find_window(std::string_view label) override;
  TrayIcon* tray_find(std::string_view id) override;
  Result<TrayIcon*> tray_create(TrayIconSetup setup) override;
  GlobalShortcuts* global_shortcuts() override {
    if (!has_shortcuts_) return nullptr;
    return shortcut_service_ != nullptr ? shortcut_service_ : &shortcuts_;
  }
  Result<void> broadcast_event(std::string_view name, const Json& payload) override;
  // Recorded with the events, the target label first: "main:update-download".
  Result<void> emit_event_to(std::string_view label, std::string_view name,
                             const Json& payload) override;
  Result<void> clipboard_put_text(std::string_view text) override;
  void spawn_async_task(std::function<void()> work) override { tasks_.push_back(std::move(work)); }
  void spawn_desktop_task(std::function<void()> work) override;
  void request_app_exit(int code) override { exit_code_ = code; }
  // Tests run on one thread: the UI thread is the caller's.
  void run_on_ui_thread(std::function<void()> work) override { work(); }
  void run_after(std::uint32_t delay_ms, std::function<void()> work) override;

  // Sending events fails with this text from now on.
  void fail_events(std::string text) { event_failure_ = std::move(text); }

 private:
  AppContext context_;
  FakeDesktop desktop_;
  std::vector<std::string> window_log_;
  std::map<std::string, std::unique_ptr<FakeWindow>, std::less<>> windows_;
  std::unique_ptr<FakeTray> tray_;
  std::vector<SentEvent> events_;
  std::deque<std::function<void()>> tasks_;
  std::size_t desktop_tasks_queued_ = 0;
  std::optional<int> exit_code_;
  std::vector<std::string> shell_clipboard_;
  std::optional<std::string> shell_clipboard_failure_;
  FakeShortcuts shortcuts_;
  GlobalShortcuts* shortcut_service_ = nullptr;
  bool has_shortcuts_ = true;
  std::optional<std::string> tray_create_failure_;
  std::optional<std::string> event_failure_;
  struct Delayed {
    std::uint64_t due_ms;
    std::uint64_t order;
    std::function<void()> work;
  };
  std::vector<Delayed> delayed_;
  std::uint64_t now_ms_ = 0;
  std::uint64_t next_order_ = 0;
};

// Runs one page call through a handler and captures its single answer.
struct CapturedAnswer {
  int count = 0;
  std::optional<CommandResult> result;
  bool ok() const { return result && result->ok(); }
  const Json& value() const { return result->value(); }
  const std::string& error() const { return result->error(); }
};

// A reply that records its answer in `answer`, which must outlive the call (a service may answer
// from a task, later).
CommandReply capture_answer(CapturedAnswer& answer);

PageCall make_call(FakeApp& app, std::string name, Json args, CapturedAnswer& answer,
                   std::string window_label = "main");

}  // namespace kestro
