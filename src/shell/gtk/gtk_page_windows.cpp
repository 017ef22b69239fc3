#include "shell/gtk/gtk_page_windows.hpp"

#include "shell/gtk/monitor_reads.hpp"

namespace kestro {
namespace {

class GtkPageWindows : public PageWindows {
 public:
  GtkPageWindows(std::function<GtkShellWindow*(std::string_view)> find,
                 std::function<std::vector<GtkShellWindow*>()> all)
      : find_(std::move(find)), all_(std::move(all)) {}

  std::vector<std::string> labels() override {
    std::vector<std::string> labels;
    for (GtkShellWindow* window : all_()) labels.push_back(window->label());
    return labels;
  }

  std::optional<PageWindowState> state(std::string_view label) override {
    GtkShellWindow* window = live(label);
    if (window == nullptr) return std::nullopt;
    GtkWindow* gtk = window->gtk_window();
    GtkWidget* widget = GTK_WIDGET(gtk);
    GdkWindow* gdk = gtk_widget_get_window(widget);
    const WindowDefinition& definition = window->definition();
    const GdkWindowState flags = gdk != nullptr ? gdk_window_get_state(gdk) : GdkWindowState{};

    PageWindowState state;
    state.scale = gtk_widget_get_scale_factor(widget);
    gtk_window_get_size(gtk, &state.inner_size.width, &state.inner_size.height);
    if (gdk != nullptr) {
      GdkRectangle frame{};
      gdk_window_get_frame_extents(gdk, &frame);
      state.frame_position = {frame.x, frame.y};
      state.frame_size = {frame.width, frame.height};
      gdk_window_get_origin(gdk, &state.inner_position.x, &state.inner_position.y);
    }
    const char* title = gtk_window_get_title(gtk);
    state.title = title != nullptr ? title : "";
    state.visible = window->is_visible();
    state.focused = gtk_window_has_toplevel_focus(gtk) != FALSE;
    state.decorated = gtk_window_get_decorated(gtk) != FALSE;
    state.resizable = gtk_window_get_resizable(gtk) != FALSE;
    state.closable = gtk_window_get_deletable(gtk) != FALSE;
    state.always_on_top = (flags & GDK_WINDOW_STATE_ABOVE) != 0 || definition.always_on_top;
    state.minimized = (flags & GDK_WINDOW_STATE_ICONIFIED) != 0;
    state.maximized = (flags & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    state.fullscreen = (flags & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    state.enabled = gtk_widget_get_sensitive(widget) != FALSE;
    state.maximizable = definition.maximizable;
    state.minimizable = definition.minimizable;
    state.on_screen = gdk != nullptr;
    if (window->view() != nullptr) {
      GtkWidget* view = GTK_WIDGET(window->view());
      state.view_size =
          LogicalSize{gtk_widget_get_allocated_width(view), gtk_widget_get_allocated_height(view)};
      LogicalPoint at;
      if (gtk_widget_translate_coordinates(view, widget, 0, 0, &at.x, &at.y) == FALSE) at = {};
      state.view_position = at;
    }
    return state;
  }

  Result<void> set_background_color(std::string_view label, std::string_view colour) override {
    GtkShellWindow* window = live(label);
    if (window == nullptr) return make_error("window not found");
    GdkRGBA rgba{};
    const std::string text(colour);
    if (gdk_rgba_parse(&rgba, text.c_str()) == FALSE) return make_error("invalid colour: " + text);
    webkit_web_view_set_background_color(window->view(), &rgba);
    return success();
  }

  void set_maximized(std::string_view label, bool maximized) override {
    GtkShellWindow* window = live(label);
    if (window == nullptr) return;
    if (maximized) {
      gtk_window_maximize(window->gtk_window());
    } else {
      gtk_window_unmaximize(window->gtk_window());
    }
  }

  Json current_monitor(std::string_view label) override {
    GtkShellWindow* window = live(label);
    GdkWindow* gdk =
        window != nullptr ? gtk_widget_get_window(GTK_WIDGET(window->gtk_window())) : nullptr;
    if (gdk == nullptr) return nullptr;
    return monitor_json(gdk_display_get_monitor_at_window(display_of(window), gdk));
  }
  Json primary_monitor(std::string_view label) override {
    return primary_monitor_json(display_of(live(label)));
  }
  Json available_monitors(std::string_view label) override {
    return all_monitors_json(display_of(live(label)));
  }
  Json monitor_at(std::string_view label, double x, double y) override {
    return monitor_at_json(display_of(live(label)), x, y);
  }
  Result<Json> cursor_position(std::string_view label) override {
    GtkShellWindow* window = live(label);
    const int scale =
        window != nullptr ? gtk_widget_get_scale_factor(GTK_WIDGET(window->gtk_window())) : 1;
    return cursor_position_json(display_of(window), scale);
  }

 private:
  GtkShellWindow* live(std::string_view label) {
    GtkShellWindow* window = find_(label);
    return window != nullptr && window->alive() ? window : nullptr;
  }

  static GdkDisplay* display_of(GtkShellWindow* window) {
    if (window == nullptr) return gdk_display_get_default();
    return gtk_widget_get_display(GTK_WIDGET(window->gtk_window()));
  }

  std::function<GtkShellWindow*(std::string_view)> find_;
  std::function<std::vector<GtkShellWindow*>()> all_;
};

}  // namespace

std::shared_ptr<PageWindows> make_gtk_page_windows(
    std::function<GtkShellWindow*(std::string_view label)> find,
    std::function<std::vector<GtkShellWindow*>()> all) {
  return std::make_shared<GtkPageWindows>(std::move(find), std::move(all));
}

}  // namespace kestro
