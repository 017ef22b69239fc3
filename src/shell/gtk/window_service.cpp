#include "shell/gtk/window_service.hpp"

#include "core/json_args.hpp"
#include "shell/gtk/monitor_reads.hpp"

namespace kestro {
namespace {

Json size_json(int width, int height, int scale) {
  return Json{{"width", width * scale}, {"height", height * scale}};
}
Json position_json(int x, int y, int scale) { return Json{{"x", x * scale}, {"y", y * scale}}; }

// Sizes and positions are answered in physical pixels, as the pages expect.
class WindowService : public ShellService {
 public:
  WindowService(std::function<GtkShellWindow*(std::string_view)> find,
                std::function<std::vector<GtkShellWindow*>()> all)
      : find_(std::move(find)), all_(std::move(all)) {}

  std::string_view name() const override { return "window"; }
  Result<void> initialise(AppHandle& /*app*/) override { return success(); }

  void call(PageCall& call, const UrlScope& /*scope*/) override {
    const std::string& op = call.name;
    if (op == "window.get_all_windows") {
      Json labels = Json::array();
      for (GtkShellWindow* w : all_()) labels.push_back(w->label());
      return call.reply.ok(std::move(labels));
    }
    // Identifiers of the mobile platforms' activities and scenes: a desktop has neither.
    if (op == "window.activity_name" || op == "window.scene_identifier") {
      return call.reply.fail(op + " is not supported on this platform");
    }
    // The shell's own title-bar double click: it acts on the calling window only.
    if (op == "window.internal_toggle_maximize") {
      GtkShellWindow* own = find_(call.window_label);
      if (own == nullptr || !own->alive()) return call.reply.fail("window not found");
      return toggle_maximize(call, *own);
    }
    auto label = ArgReader(op, call.args).optional_text("label");
    if (!label) return call.reply.fail(label.error());
    GtkShellWindow* window = find_(label.value().value_or(call.window_label));
    if (window == nullptr || !window->alive()) return call.reply.fail("window not found");
    answer(call, *window);
  }

 private:
  void answer(PageCall& call, GtkShellWindow& window) {
    const std::string& op = call.name;
    GtkWindow* gtk = window.gtk_window();
    GtkWidget* widget = GTK_WIDGET(gtk);
    GdkWindow* gdk = gtk_widget_get_window(widget);
    int scale = gtk_widget_get_scale_factor(widget);
    const WindowDefinition& d = window.definition();
    GdkWindowState state = gdk != nullptr ? gdk_window_get_state(gdk) : GdkWindowState{};

    if (op == "window.scale_factor") return call.reply.ok(static_cast<double>(scale));
    if (op == "window.inner_size") {
      int w = 0, h = 0;
      gtk_window_get_size(gtk, &w, &h);
      return call.reply.ok(size_json(w, h, scale));
    }
    if (op == "window.outer_size") {
      GdkRectangle frame{};
      if (gdk != nullptr) gdk_window_get_frame_extents(gdk, &frame);
      return call.reply.ok(size_json(frame.width, frame.height, scale));
    }
    if (op == "window.inner_position") {
      int x = 0, y = 0;
      if (gdk != nullptr) gdk_window_get_origin(gdk, &x, &y);
      return call.reply.ok(position_json(x, y, scale));
    }
    if (op == "window.outer_position") {
      GdkRectangle frame{};
      if (gdk != nullptr) gdk_window_get_frame_extents(gdk, &frame);
      return call.reply.ok(position_json(frame.x, frame.y, scale));
    }
    if (op == "window.title") return call.reply.ok(std::string(gtk_window_get_title(gtk)));
    if (op == "window.is_visible") return call.reply.ok(window.is_visible());
    if (op == "window.is_focused") return call.reply.ok(gtk_window_has_toplevel_focus(gtk) != FALSE);
    if (op == "window.is_decorated") return call.reply.ok(gtk_window_get_decorated(gtk) != FALSE);
    if (op == "window.is_resizable") return call.reply.ok(gtk_window_get_resizable(gtk) != FALSE);
    if (op == "window.is_maximizable") return call.reply.ok(d.maximizable);
    if (op == "window.is_minimizable") return call.reply.ok(d.minimizable);
    if (op == "window.is_closable") return call.reply.ok(gtk_window_get_deletable(gtk) != FALSE);
    if (op == "window.is_always_on_top") return call.reply.ok((state & GDK_WINDOW_STATE_ABOVE) != 0 || d.always_on_top);
    if (op == "window.is_minimized") return call.reply.ok((state & GDK_WINDOW_STATE_ICONIFIED) != 0);
    if (op == "window.is_maximized") return call.reply.ok((state & GDK_WINDOW_STATE_MAXIMIZED) != 0);
    if (op == "window.is_fullscreen") return call.reply.ok((state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
    if (op == "window.is_enabled") return call.reply.ok(gtk_widget_get_sensitive(widget) != FALSE);
    if (op == "window.theme") return call.reply.ok(nullptr);
    if (op == "window.set_background_color") return set_background(call, window);
    GdkDisplay* display = gtk_widget_get_display(widget);
    if (op == "window.current_monitor") {
      if (gdk == nullptr) return call.reply.ok(nullptr);  // not on screen yet
      return call.reply.ok(monitor_json(gdk_display_get_monitor_at_window(display, gdk)));
    }
    if (op == "window.primary_monitor") return call.reply.ok(primary_monitor_json(display));
    if (op == "window.available_monitors") return call.reply.ok(all_monitors_json(display));
    if (op == "window.monitor_from_point") return monitor_from_point(call, display);
    if (op == "window.cursor_position") {
      auto position = cursor_position_json(display, scale);
      if (!position) return call.reply.fail(position.error());
      return call.reply.ok(std::move(position).value());
    }
    call.reply.fail(op + " is not an operation of the window service");
  }

  static void monitor_from_point(PageCall& call, GdkDisplay* display) {
    ArgReader args(call.name, call.args);
    auto x = args.number("x");
    if (!x) return call.reply.fail(x.error());
    auto y = args.number("y");
    if (!y) return call.reply.fail(y.error());
    call.reply.ok(monitor_at_json(display, x.value(), y.value()));
  }

  // Only a window that may be resized and maximized is toggled; others answer why not.
  static void toggle_maximize(PageCall& call, GtkShellWindow& window) {
    GtkWindow* gtk = window.gtk_window();
    if (!window.definition().maximizable) {
      return call.reply.fail("window " + window.label() + " is not maximizable");
    }
    if (gtk_window_get_resizable(gtk) == FALSE) {
      return call.reply.fail("window " + window.label() + " is not resizable");
    }
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(gtk));
    const bool maximized = gdk != nullptr && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    if (maximized) {
      gtk_window_unmaximize(gtk);
    } else {
      gtk_window_maximize(gtk);
    }
    call.reply.ok(nullptr);
  }

  static void set_background(PageCall& call, GtkShellWindow& window) {
    auto color = ArgReader(call.name, call.args).text("color");
    if (!color) return call.reply.fail(color.error());
    GdkRGBA rgba{};
    if (gdk_rgba_parse(&rgba, color.value().c_str()) == FALSE) {
      return call.reply.fail("invalid colour: " + color.value());
    }
    webkit_web_view_set_background_color(window.view(), &rgba);
    call.reply.ok(nullptr);
  }

  std::function<GtkShellWindow*(std::string_view)> find_;
  std::function<std::vector<GtkShellWindow*>()> all_;
};

}  // namespace

std::unique_ptr<ShellService> make_window_service(
    std::function<GtkShellWindow*(std::string_view label)> find,
    std::function<std::vector<GtkShellWindow*>()> all) {
  return std::make_unique<WindowService>(std::move(find), std::move(all));
}

}  // namespace kestro
