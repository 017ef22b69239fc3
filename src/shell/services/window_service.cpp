#include "core/json_args.hpp"
#include "shell/services/core_services.hpp"

namespace kestro {
namespace {

Json size_json(LogicalSize size, int scale) {
  return Json{{"width", size.width * scale}, {"height", size.height * scale}};
}
Json position_json(LogicalPoint point, int scale) {
  return Json{{"x", point.x * scale}, {"y", point.y * scale}};
}

// Sizes and positions are answered in physical pixels, as the pages expect.
class WindowService : public ShellService {
 public:
  explicit WindowService(std::shared_ptr<PageWindows> windows) : windows_(std::move(windows)) {}

  std::string_view name() const override { return "window"; }
  Result<void> initialise(AppHandle& /*app*/) override { return success(); }

  void call(PageCall& call, const UrlScope& /*scope*/) override {
    const std::string& op = call.name;
    if (op == "window.get_all_windows") {
      Json labels = Json::array();
      for (const std::string& label : windows_->labels()) labels.push_back(label);
      return call.reply.ok(std::move(labels));
    }
    // Identifiers of the mobile platforms' activities and scenes: a desktop has neither.
    if (op == "window.activity_name" || op == "window.scene_identifier") {
      return call.reply.fail(op + " is not supported on this platform");
    }
    // The shell's own title-bar double click: it acts on the calling window only.
    if (op == "window.internal_toggle_maximize") {
      auto own = windows_->state(call.window_label);
      if (!own) return call.reply.fail("window not found");
      return toggle_maximize(call, call.window_label, *own);
    }
    auto label = ArgReader(op, call.args).optional_text("label");
    if (!label) return call.reply.fail(label.error());
    const std::string named = label.value().value_or(call.window_label);
    auto window = windows_->state(named);
    if (!window) return call.reply.fail("window not found");
    answer(call, named, *window);
  }

 private:
  void answer(PageCall& call, const std::string& label, const PageWindowState& w) {
    const std::string& op = call.name;
    if (op == "window.scale_factor") return call.reply.ok(static_cast<double>(w.scale));
    if (op == "window.inner_size") return call.reply.ok(size_json(w.inner_size, w.scale));
    if (op == "window.outer_size") return call.reply.ok(size_json(w.frame_size, w.scale));
    if (op == "window.inner_position") return call.reply.ok(position_json(w.inner_position, w.scale));
    if (op == "window.outer_position") return call.reply.ok(position_json(w.frame_position, w.scale));
    if (op == "window.title") return call.reply.ok(w.title);
    if (op == "window.is_visible") return call.reply.ok(w.visible);
    if (op == "window.is_focused") return call.reply.ok(w.focused);
    if (op == "window.is_decorated") return call.reply.ok(w.decorated);
    if (op == "window.is_resizable") return call.reply.ok(w.resizable);
    if (op == "window.is_maximizable") return call.reply.ok(w.maximizable);
    if (op == "window.is_minimizable") return call.reply.ok(w.minimizable);
    if (op == "window.is_closable") return call.reply.ok(w.closable);
    if (op == "window.is_always_on_top") return call.reply.ok(w.always_on_top);
    if (op == "window.is_minimized") return call.reply.ok(w.minimized);
    if (op == "window.is_maximized") return call.reply.ok(w.maximized);
    if (op == "window.is_fullscreen") return call.reply.ok(w.fullscreen);
    if (op == "window.is_enabled") return call.reply.ok(w.enabled);
    if (op == "window.theme") return call.reply.ok(nullptr);
    if (op == "window.set_background_color") return set_background(call, label);
    if (op == "window.current_monitor") {
      if (!w.on_screen) return call.reply.ok(nullptr);  // not on screen yet
      return call.reply.ok(windows_->current_monitor(label));
    }
    if (op == "window.primary_monitor") return call.reply.ok(windows_->primary_monitor(label));
    if (op == "window.available_monitors") return call.reply.ok(windows_->available_monitors(label));
    if (op == "window.monitor_from_point") return monitor_from_point(call, label);
    if (op == "window.cursor_position") {
      auto position = windows_->cursor_position(label);
      if (!position) return call.reply.fail(position.error());
      return call.reply.ok(std::move(position).value());
    }
    call.reply.fail(op + " is not an operation of the window service");
  }

  void monitor_from_point(PageCall& call, const std::string& label) {
    ArgReader args(call.name, call.args);
    auto x = args.number("x");
    if (!x) return call.reply.fail(x.error());
    auto y = args.number("y");
    if (!y) return call.reply.fail(y.error());
    call.reply.ok(windows_->monitor_at(label, x.value(), y.value()));
  }

  // Only a window that may be resized and maximized is toggled; others answer why not.
  void toggle_maximize(PageCall& call, const std::string& label, const PageWindowState& window) {
    if (!window.maximizable) return call.reply.fail("window " + label + " is not maximizable");
    if (!window.resizable) return call.reply.fail("window " + label + " is not resizable");
    windows_->set_maximized(label, !window.maximized);
    call.reply.ok(nullptr);
  }

  void set_background(PageCall& call, const std::string& label) {
    auto color = ArgReader(call.name, call.args).text("color");
    if (!color) return call.reply.fail(color.error());
    if (auto set = windows_->set_background_color(label, color.value()); !set) {
      return call.reply.fail(set.error());
    }
    call.reply.ok(nullptr);
  }

  std::shared_ptr<PageWindows> windows_;
};

// Positions (within the window) and sizes are answered in physical pixels, like the window
// service's.
class WebviewService : public ShellService {
 public:
  explicit WebviewService(std::shared_ptr<PageWindows> windows) : windows_(std::move(windows)) {}

  std::string_view name() const override { return "webview"; }
  Result<void> initialise(AppHandle& /*app*/) override { return success(); }

  void call(PageCall& call, const UrlScope& /*scope*/) override {
    const std::string& op = call.name;
    if (op == "webview.get_all_webviews") {
      Json views = Json::array();
      for (const std::string& label : windows_->labels()) {
        auto window = windows_->state(label);
        if (window && window->view_size) {
          views.push_back(Json{{"label", label}, {"window_label", label}});
        }
      }
      return call.reply.ok(std::move(views));
    }
    // Opening the inspector would hand a page's viewer the whole program (the bridge, the
    // stored settings); it stays closed in every build.
    if (op == "webview.internal_toggle_devtools") {
      return call.reply.fail(std::string(kNoDeveloperTools));
    }
    if (op != "webview.webview_position" && op != "webview.webview_size") {
      return call.reply.fail("command " + op + " not found");
    }
    auto label = ArgReader(op, call.args).optional_text("label");
    if (!label) return call.reply.fail(label.error());
    auto window = windows_->state(label.value().value_or(call.window_label));
    if (!window || !window->view_size) return call.reply.fail("webview not found");
    if (op == "webview.webview_size") return call.reply.ok(size_json(*window->view_size, window->scale));
    // While a hidden window's page is parked elsewhere, the view still fills its window.
    call.reply.ok(position_json(window->view_position.value_or(LogicalPoint{}), window->scale));
  }

 private:
  std::shared_ptr<PageWindows> windows_;
};

}  // namespace

std::unique_ptr<ShellService> make_window_service(std::shared_ptr<PageWindows> windows) {
  return std::make_unique<WindowService>(std::move(windows));
}

std::unique_ptr<ShellService> make_webview_service(std::shared_ptr<PageWindows> windows) {
  return std::make_unique<WebviewService>(std::move(windows));
}

}  // namespace kestro
