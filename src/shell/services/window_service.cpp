#include "core/json_args.hpp"
#include "shell/service_operations.hpp"
#include "shell/services/core_services.hpp"

namespace kestro {
namespace {

// An operation on one window: the call, the windows, the label of the window it names and its
// state as it is now.
struct WindowCall {
  PageCall& call;
  PageWindows& windows;
  const std::string& label;
  const PageWindowState& state;
};

void reply_ok(WindowCall& w, Json value) {
  w.call.reply.ok(std::move(value));
}

void monitor_from_point(WindowCall& w) {
  ArgReader args(w.call.name, w.call.args);
  auto x = args.number("x");
  if (!x) return w.call.reply.fail(x.error());
  auto y = args.number("y");
  if (!y) return w.call.reply.fail(y.error());
  reply_ok(w, w.windows.monitor_at(w.label, x.value(), y.value()));
}

void set_background(WindowCall& w) {
  auto color = ArgReader(w.call.name, w.call.args).text("color");
  if (!color) return w.call.reply.fail(color.error());
  if (auto set = w.windows.set_background_color(w.label, color.value()); !set) {
    return w.call.reply.fail(set.error());
  }
  reply_ok(w, nullptr);
}

// Sizes and positions are answered in physical pixels, as the pages expect.
using WindowOperation = ServiceOperation<void (*)(WindowCall& w)>;
constexpr WindowOperation kWindowOperations[] = {
    {"window.scale_factor", [](WindowCall& w) { reply_ok(w, static_cast<double>(w.state.scale)); }},
    {"window.inner_size",
     [](WindowCall& w) { reply_ok(w, physical_size_json(w.state.inner_size, w.state.scale)); }},
    {"window.outer_size",
     [](WindowCall& w) { reply_ok(w, physical_size_json(w.state.frame_size, w.state.scale)); }},
    {"window.inner_position",
     [](WindowCall& w) {
       reply_ok(w, physical_position_json(w.state.inner_position, w.state.scale));
     }},
    {"window.outer_position",
     [](WindowCall& w) {
       reply_ok(w, physical_position_json(w.state.frame_position, w.state.scale));
     }},
    {"window.title", [](WindowCall& w) { reply_ok(w, w.state.title); }},
    {"window.is_visible", [](WindowCall& w) { reply_ok(w, w.state.visible); }},
    {"window.is_focused", [](WindowCall& w) { reply_ok(w, w.state.focused); }},
    {"window.is_decorated", [](WindowCall& w) { reply_ok(w, w.state.decorated); }},
    {"window.is_resizable", [](WindowCall& w) { reply_ok(w, w.state.resizable); }},
    {"window.is_maximizable", [](WindowCall& w) { reply_ok(w, w.state.maximizable); }},
    {"window.is_minimizable", [](WindowCall& w) { reply_ok(w, w.state.minimizable); }},
    {"window.is_closable", [](WindowCall& w) { reply_ok(w, w.state.closable); }},
    {"window.is_always_on_top", [](WindowCall& w) { reply_ok(w, w.state.always_on_top); }},
    {"window.is_minimized", [](WindowCall& w) { reply_ok(w, w.state.minimized); }},
    {"window.is_maximized", [](WindowCall& w) { reply_ok(w, w.state.maximized); }},
    {"window.is_fullscreen", [](WindowCall& w) { reply_ok(w, w.state.fullscreen); }},
    {"window.is_enabled", [](WindowCall& w) { reply_ok(w, w.state.enabled); }},
    {"window.theme", [](WindowCall& w) { reply_ok(w, nullptr); }},
    {"window.set_background_color", set_background},
    {"window.current_monitor",
     [](WindowCall& w) {
       if (!w.state.on_screen) return reply_ok(w, nullptr);  // not on screen yet
       reply_ok(w, w.windows.current_monitor(w.label));
     }},
    {"window.primary_monitor",
     [](WindowCall& w) { reply_ok(w, w.windows.primary_monitor(w.label)); }},
    {"window.available_monitors",
     [](WindowCall& w) { reply_ok(w, w.windows.available_monitors(w.label)); }},
    {"window.monitor_from_point", monitor_from_point},
    {"window.cursor_position",
     [](WindowCall& w) {
       auto position = w.windows.cursor_position(w.label);
       if (!position) return w.call.reply.fail(position.error());
       reply_ok(w, std::move(position).value());
     }},
};

// Only a window that may be resized and maximized is toggled; others answer why not.
void toggle_maximize(PageCall& call, PageWindows& windows) {
  const std::string& label = call.window_label;
  auto window = windows.state(label);
  if (!window) return call.reply.fail("window not found");
  if (!window->maximizable) return call.reply.fail("window " + label + " is not maximizable");
  if (!window->resizable) return call.reply.fail("window " + label + " is not resizable");
  windows.set_maximized(label, !window->maximized);
  call.reply.ok(nullptr);
}

// Identifiers of the mobile platforms' activities and scenes: a desktop has neither.
void not_on_this_platform(PageCall& call, PageWindows& /*windows*/) {
  call.reply.fail(call.name + " is not supported on this platform");
}

// The operations that name no window by a "label".
using WindowsOperation = ServiceOperation<void (*)(PageCall& call, PageWindows& windows)>;
constexpr WindowsOperation kWindowsOperations[] = {
    {"window.get_all_windows",
     [](PageCall& call, PageWindows& windows) {
       Json labels = Json::array();
       for (const std::string& label : windows.labels()) labels.push_back(label);
       call.reply.ok(std::move(labels));
     }},
    {"window.activity_name", not_on_this_platform},
    {"window.scene_identifier", not_on_this_platform},
    // The shell's own title-bar double click: it acts on the calling window only.
    {"window.internal_toggle_maximize", toggle_maximize},
};

class WindowService : public ShellService {
 public:
  explicit WindowService(std::shared_ptr<PageWindows> windows) : windows_(std::move(windows)) {}

  std::string_view name() const override { return "window"; }
  Result<void> initialise(AppHandle& /*app*/) override { return success(); }

  // A window is named by "label", the calling window when there is none.
  void call(PageCall& call, const UrlScope& /*scope*/) override {
    if (auto* run = find_operation(kWindowsOperations, call.name)) return (*run)(call, *windows_);
    auto label = ArgReader(call.name, call.args).optional_text("label");
    if (!label) return call.reply.fail(label.error());
    const std::string named = label.value().value_or(call.window_label);
    auto window = windows_->state(named);
    if (!window) return call.reply.fail("window not found");
    auto* run = find_operation(kWindowOperations, call.name);
    if (run == nullptr)
      return call.reply.fail(call.name + " is not an operation of the window service");
    WindowCall on_window{call, *windows_, named, *window};
    (*run)(on_window);
  }

  std::vector<std::string_view> operations() const override {
    return operation_names(kWindowsOperations, kWindowOperations);
  }

 private:
  std::shared_ptr<PageWindows> windows_;
};

}  // namespace

std::unique_ptr<ShellService> make_window_service(std::shared_ptr<PageWindows> windows) {
  return std::make_unique<WindowService>(std::move(windows));
}

}  // namespace kestro
