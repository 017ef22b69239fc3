#include "shell/gtk/gtk_window.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "shell/gtk/asset_scheme.hpp"
#include "shell/gtk/page_zoom.hpp"

namespace kestro {
namespace {

GdkPixbuf* pixbuf_from(const RgbaImage& image) {
  GBytes* bytes = g_bytes_new(image.pixels.data(), image.pixels.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                static_cast<int>(image.height), static_cast<int>(image.width * 4));
  g_bytes_unref(bytes);
  return pixbuf;
}

}  // namespace

GtkShellWindow::GtkShellWindow(WindowDefinition definition, WebKitWebView* view, EventSink sink)
    : definition_(std::move(definition)), view_(view), sink_(std::move(sink)) {}

GtkShellWindow::~GtkShellWindow() {
  if (view_ != nullptr) g_signal_handlers_disconnect_by_data(view_, this);
  if (screen_ != nullptr) g_signal_handlers_disconnect_by_data(screen_, this);
  if (window_ != nullptr) {
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
  }
}

Result<std::unique_ptr<GtkShellWindow>> GtkShellWindow::create(const WindowDefinition& definition,
                                                               WebKitWebView* view,
                                                               const std::optional<RgbaImage>& icon,
                                                               EventSink sink) {
  std::unique_ptr<GtkShellWindow> window(new GtkShellWindow(definition, view, std::move(sink)));
  window->window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (window->window_ == nullptr) {
    return make_error("cannot create the window \"" + definition.label + "\"");
  }
  window->apply_definition(icon);
  return window;
}

void GtkShellWindow::apply_definition(const std::optional<RgbaImage>& icon) {
  const WindowDefinition& d = definition_;
  GtkWindow* win = GTK_WINDOW(window_);

  gtk_window_set_title(win, d.title.c_str());
  // The definition's sizes are the page's pixels.
  const double zoom = page_zoom(gtk_widget_get_screen(window_));
  gtk_window_set_default_size(win, gtk_pixels(d.width, zoom), gtk_pixels(d.height, zoom));
  GdkGeometry geometry{};
  int hints = 0;
  if (d.min_width || d.min_height) {
    geometry.min_width = gtk_pixels(d.min_width.value_or(0), zoom);
    geometry.min_height = gtk_pixels(d.min_height.value_or(0), zoom);
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (d.max_width || d.max_height) {
    geometry.max_width = d.max_width ? gtk_pixels(*d.max_width, zoom) : G_MAXINT16;
    geometry.max_height = d.max_height ? gtk_pixels(*d.max_height, zoom) : G_MAXINT16;
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints != 0) {
    gtk_window_set_geometry_hints(win, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
  }
  gtk_window_set_resizable(win, d.resizable);
  gtk_window_set_decorated(win, d.decorations);
  gtk_window_set_deletable(win, d.closable);
  gtk_window_set_keep_above(win, d.always_on_top);
  gtk_window_set_keep_below(win, d.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(win, d.skip_taskbar);
  gtk_window_set_skip_pager_hint(win, d.skip_taskbar);
  gtk_window_set_focus_on_map(win, d.focus);
  gtk_window_set_accept_focus(win, d.focusable);
  if (d.visible_on_all_workspaces) gtk_window_stick(win);
  if (d.center) gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  if (d.x && d.y) gtk_window_move(win, gtk_pixels(*d.x, zoom), gtk_pixels(*d.y, zoom));
  if (d.maximized) gtk_window_maximize(win);
  if (d.fullscreen) gtk_window_fullscreen(win);
  if (icon) {
    GdkPixbuf* pixbuf = pixbuf_from(*icon);
    gtk_window_set_icon(win, pixbuf);
    g_object_unref(pixbuf);
  }

  if (d.transparent) {
    // The page paints the window: an RGBA visual, an app-painted window and a clear web view.
    GdkScreen* screen = gtk_widget_get_screen(window_);
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) {
      gtk_widget_set_visual(window_, visual);
    }
    gtk_widget_set_app_paintable(window_, TRUE);
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
    g_signal_connect_after(view_, "draw", G_CALLBACK(on_draw), this);
    screen_ = screen;
    g_signal_connect(screen_, "composited-changed", G_CALLBACK(on_composited_changed), this);
  }

  // The page decides its own layout; the view must not hold the window above its defined size.
  gtk_widget_set_size_request(GTK_WIDGET(view_), 1, 1);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));

  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect_after(window_, "realize", G_CALLBACK(on_realize), this);
  g_signal_connect_after(window_, "map-event", G_CALLBACK(on_map), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);

  gtk_widget_realize(window_);
  if (d.visible) gtk_widget_show(window_);
}

void GtkShellWindow::on_realize(GtkWidget* /*widget*/, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  const WindowDefinition& d = window->definition_;
  GdkWindow* gdk_window = gtk_widget_get_window(window->window_);
  // What the window manager may offer on the frame; only what the definition allows.
  int functions = GDK_FUNC_MOVE;
  if (d.resizable) functions |= GDK_FUNC_RESIZE;
  if (d.minimizable) functions |= GDK_FUNC_MINIMIZE;
  if (d.maximizable && d.resizable) functions |= GDK_FUNC_MAXIMIZE;
  if (d.closable) functions |= GDK_FUNC_CLOSE;
  gdk_window_set_functions(gdk_window, static_cast<GdkWMFunction>(functions));
  window->announce_state_before_map();
  if (gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window)) {
    window->native_handle_ = static_cast<WindowHandle>(GDK_WINDOW_XID(gdk_window));
  }
}

// GDK writes the window-manager state only when a window is first mapped. Windows created hidden
// carry it from the start, so their stacking and taskbar state is known before they ever show.
void GtkShellWindow::announce_state_before_map() {
  const WindowDefinition& d = definition_;
  GdkWindow* gdk_window = gtk_widget_get_window(window_);
  if (gdk_window == nullptr || !GDK_IS_X11_WINDOW(gdk_window)) return;
  GdkDisplay* display = gdk_window_get_display(gdk_window);
  std::vector<Atom> state;
  auto atom = [display](const char* name) {
    return gdk_x11_get_xatom_by_name_for_display(display, name);
  };
  if (d.always_on_top) state.push_back(atom("_NET_WM_STATE_ABOVE"));
  if (d.always_on_bottom) state.push_back(atom("_NET_WM_STATE_BELOW"));
  if (d.skip_taskbar) {
    state.push_back(atom("_NET_WM_STATE_SKIP_TASKBAR"));
    state.push_back(atom("_NET_WM_STATE_SKIP_PAGER"));
  }
  if (state.empty()) return;
  XChangeProperty(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(gdk_window), atom("_NET_WM_STATE"),
                  XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(state.data()),
                  static_cast<int>(state.size()));
}

WindowHandle GtkShellWindow::native_handle() const {
  return native_handle_.load();
}

Result<void> GtkShellWindow::require_alive() const {
  if (window_ == nullptr) return make_error("window \"" + definition_.label + "\" was closed");
  return success();
}

Result<void> GtkShellWindow::show() {
  if (auto alive = require_alive(); !alive) return alive;
  view_holder_.give_back(view_, GTK_WINDOW(window_));
  if (!definition_.focus && !gtk_widget_get_visible(window_)) {
    // A window defined not to take the focus is shown as one that cannot take it: some window
    // managers (IceWM) focus every window they map, whatever its user time says, and do so some
    // time after the map. It can take the focus again once focus() asks for it.
    gtk_window_set_accept_focus(GTK_WINDOW(window_), FALSE);
    shown_without_focus_ = true;
  }
  if (click_through_ && !gtk_widget_get_visible(window_)) {
    // A window that every click passes through only shows a status and is never to be
    // activated. Weston's XWayland window manager activates every normal window it maps,
    // whatever its input hint says: the status pill would take the focus from the window the
    // user is typing in, and the run would find Kestro's own pill in front. Utility windows it
    // leaves alone, as X11 window managers do with one that declines the focus.
    gtk_window_set_type_hint(GTK_WINDOW(window_), GDK_WINDOW_TYPE_HINT_UTILITY);
    // Nor is it the window manager's to place: a managed window goes to the desktop of the
    // program's other windows (the main window left on another desktop) rather than the one in
    // front, and however high it asks to be kept, a full-screen window with the focus stays
    // above it. Unmanaged, it shows on the desktop in front, above everything.
    GdkWindow* gdk_window = gtk_widget_get_window(window_);
    if (gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window)) {
      gdk_window_set_override_redirect(gdk_window, TRUE);
    }
  }
  if (definition_.transparent && !gtk_widget_get_visible(window_)) {
    const auto [x, y, height] = take_backdrop();
    place_page_backdrop(x, y, height);
  }
  if (!gtk_widget_get_visible(window_)) return_to_kept_place();
  gtk_widget_show(window_);
  // An unmanaged window is raised by nobody else: a window raised since it was mapped would
  // cover it.
  GdkWindow* shown = gtk_widget_get_window(window_);
  if (click_through_ && shown != nullptr && GDK_IS_X11_WINDOW(shown)) gdk_window_raise(shown);
  return success();
}

// The screen under the place the window is about to be shown at, for a screen without a
// compositor (see ScreenBackdrop).
std::tuple<int, int, int> GtkShellWindow::take_backdrop() {
  GtkWindow* win = GTK_WINDOW(window_);
  int x = 0;
  int y = 0;
  // A hidden window is not there yet. GTK works its place out from the size its contents ask
  // for, which costs a status pill's show half a millisecond: not for a place it was given.
  if (placed_at_) {
    std::tie(x, y) = *placed_at_;
  } else {
    gtk_window_get_position(win, &x, &y);
  }
  int width = 0;
  int height = 0;
  gtk_window_get_size(win, &width, &height);
  // A size just asked for may not have reached the window yet.
  height = std::max(height, fixed_height_);
  backdrop_.take(window_, x, y, std::max(width, fixed_width_), height);
  return {x, y, height};
}

void GtkShellWindow::place_page_backdrop(int x, int y, int height) {
  std::string script =
      backdrop_.page_script(window_, x, y, height, screen_backdrop_path(definition_.label),
                            page_zoom(gtk_widget_get_screen(window_)));
  if (script == page_backdrop_script_ || view_ == nullptr) return;
  page_backdrop_script_ = std::move(script);
  webkit_web_view_evaluate_javascript(view_, page_backdrop_script_.c_str(),
                                      static_cast<gssize>(page_backdrop_script_.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

// A hidden page need not hold the picture decoded, and a page shown again must not draw the
// earlier picture while the new one loads.
void GtkShellWindow::take_page_backdrop_away() {
  const char* away = ScreenBackdrop::page_script_taking_it_away();
  if (page_backdrop_script_ == away || view_ == nullptr) return;
  page_backdrop_script_ = away;
  webkit_web_view_evaluate_javascript(view_, away, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// After the page: WebKit writes its transparent pixels over whatever was drawn before it, so the
// backdrop goes beneath what the page drew.
gboolean GtkShellWindow::on_draw(GtkWidget* /*widget*/, cairo_t* cr, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  window->backdrop_.paint(cr, window->window_);
  return FALSE;
}

// A compositor that stops leaves the transparent pixels black, and one that starts would blend
// them with the picture taken without it: a window on screen is drawn again either way.
void GtkShellWindow::on_composited_changed(GdkScreen* /*screen*/, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  if (window->window_ == nullptr) return;
  gtk_widget_queue_draw(window->window_);
  GdkWindow* shown = gtk_widget_get_window(window->window_);
  if (!gtk_widget_get_visible(window->window_) || shown == nullptr) return;
  int x = 0;
  int y = 0;
  gdk_window_get_origin(shown, &x, &y);
  window->place_page_backdrop(x, y, gdk_window_get_height(shown));
}

void GtkShellWindow::let_take_focus_again() {
  if (!shown_without_focus_) return;
  shown_without_focus_ = false;
  gtk_window_set_accept_focus(GTK_WINDOW(window_), definition_.focusable);
}

// GTK forgets where an unmapped window stood, and the window manager places a window mapped
// again as it places a new one: the main window, hidden to the tray and shown, would come back
// elsewhere on the screen. A place asked with move_to while the window is hidden wins. The
// floating windows, which the program places each time it shows them, keep nothing.
void GtkShellWindow::return_to_kept_place() {
  if (!kept_place_) return;
  gtk_window_move(GTK_WINDOW(window_), kept_place_->first, kept_place_->second);
  kept_place_.reset();
}

Result<void> GtkShellWindow::hide() {
  if (auto alive = require_alive(); !alive) return alive;
  if (gtk_widget_get_visible(window_) && definition_.decorations) {
    int x = 0;
    int y = 0;
    gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
    kept_place_ = std::make_pair(x, y);
  }
  // The view leaves before the window unmaps, so a page kept live is never seen as hidden.
  if (page_live_while_hidden_) view_holder_.hold(view_, GTK_WINDOW(window_));
  gtk_widget_hide(window_);
  if (definition_.transparent) take_page_backdrop_away();
  return success();
}

bool GtkShellWindow::away() const {
  GdkWindow* gdk_window = gtk_widget_get_window(window_);
  const bool iconified =
      gdk_window != nullptr && (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_ICONIFIED) != 0;
  return !gtk_widget_get_visible(window_) || iconified;
}

void GtkShellWindow::keep_page_live_while_hidden(bool live) {
  if (!page_may_run_hidden_ || window_ == nullptr || live == page_live_while_hidden_) return;
  page_live_while_hidden_ = live;
  if (!away()) return;  // on screen: the page is live anyway, and stays home
  if (live) {
    view_holder_.hold(view_, GTK_WINDOW(window_));
  } else {
    view_holder_.give_back(view_, GTK_WINDOW(window_));
  }
}

Result<void> GtkShellWindow::minimize() {
  if (auto alive = require_alive(); !alive) return alive;
  gtk_window_iconify(GTK_WINDOW(window_));
  return success();
}

Result<void> GtkShellWindow::unminimize() {
  if (auto alive = require_alive(); !alive) return alive;
  gtk_window_deiconify(GTK_WINDOW(window_));
  return success();
}

Result<void> GtkShellWindow::focus() {
  if (auto alive = require_alive(); !alive) return alive;
  // A request with the X server's current time: window managers refuse focus requests whose
  // time is older than the user's last input elsewhere, and a command has no event to take the
  // time from.
  GdkWindow* gdk_window = gtk_widget_get_window(window_);
  guint32 now = gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window)
                    ? gdk_x11_get_server_time(gdk_window)
                    : GDK_CURRENT_TIME;
  // Presenting shows a hidden window: the view must be home first, and the window goes back
  // where it was hidden.
  view_holder_.give_back(view_, GTK_WINDOW(window_));
  if (!gtk_widget_get_visible(window_)) return_to_kept_place();
  let_take_focus_again();
  // A window left on another desktop comes to the one in front: window managers refuse to
  // activate a window on another desktop (it is only marked as wanting attention).
  if (gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window)) {
    gdk_x11_window_move_to_current_desktop(gdk_window);
  }
  gtk_window_present_with_time(GTK_WINDOW(window_), now);
  return success();
}

Result<void> GtkShellWindow::set_shadow(bool /*shadow*/) {
  // Under X11 only the compositor draws shadows, and it draws none for frameless windows here;
  // there is nothing to switch.
  return require_alive();
}

Result<void> GtkShellWindow::set_click_through(bool click_through) {
  if (auto alive = require_alive(); !alive) return alive;
  click_through_ = click_through;
  apply_input_shape();
  return success();
}

// An empty input shape lets every pointer event fall through to the window below. It is set on
// the widget (kept across realisation) and again after each map, where it has been lost before.
void GtkShellWindow::apply_input_shape() {
  if (click_through_) {
    cairo_region_t* empty = cairo_region_create();
    gtk_widget_input_shape_combine_region(window_, empty);
    if (GdkWindow* gdk_window = gtk_widget_get_window(window_)) {
      gdk_window_input_shape_combine_region(gdk_window, empty, 0, 0);
    }
    cairo_region_destroy(empty);
  } else {
    gtk_widget_input_shape_combine_region(window_, nullptr);
    if (GdkWindow* gdk_window = gtk_widget_get_window(window_)) {
      gdk_window_input_shape_combine_region(gdk_window, nullptr, 0, 0);
    }
  }
}

gboolean GtkShellWindow::on_map(GtkWidget* /*widget*/, GdkEvent* /*event*/, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  // However the window came back on screen, its page comes with it.
  window->view_holder_.give_back(window->view_, GTK_WINDOW(window->window_));
  if (window->click_through_) window->apply_input_shape();
  return FALSE;
}

gboolean GtkShellWindow::on_window_state(GtkWidget* /*widget*/, GdkEvent* event, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  const GdkEventWindowState& state = event->window_state;
  if (!window->page_live_while_hidden_ || (state.changed_mask & GDK_WINDOW_STATE_ICONIFIED) == 0) {
    return FALSE;
  }
  // A minimised window holds a page kept live as a hidden one does (WebKit counts it as hidden
  // and would leave a microphone request unanswered): the page waits outside every monitor until
  // the window is restored.
  // A window hidden to the tray is no longer iconified either (it is withdrawn): its page stays
  // away until it is shown.
  if ((state.new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0) {
    window->view_holder_.hold(window->view_, GTK_WINDOW(window->window_));
  } else if (gtk_widget_get_visible(window->window_)) {
    window->view_holder_.give_back(window->view_, GTK_WINDOW(window->window_));
  }
  return FALSE;
}

Result<void> GtkShellWindow::set_keep_on_top(bool on_top) {
  if (auto alive = require_alive(); !alive) return alive;
  gtk_window_set_keep_above(GTK_WINDOW(window_), on_top);
  return success();
}

Result<int> GtkShellWindow::gdk_scale() const {
  if (auto alive = require_alive(); !alive) return std::move(alive).take_error();
  GdkWindow* gdk_window = gtk_widget_get_window(window_);
  if (gdk_window == nullptr)
    return make_error("window \"" + definition_.label + "\" is not realized");
  return std::max(1, gdk_window_get_scale_factor(gdk_window));
}

// Physical pixels per page pixel: GDK's whole-number scale times the zoom WebKit gives the page.
Result<double> GtkShellWindow::scale_factor() {
  auto scale = gdk_scale();
  if (!scale) return std::move(scale).take_error();
  return static_cast<double>(scale.value()) * page_zoom(gtk_widget_get_screen(window_));
}

Result<WindowSize> GtkShellWindow::outer_size() {
  auto scale = gdk_scale();
  if (!scale) return std::move(scale).take_error();
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gtk_widget_get_window(window_), &frame);
  return WindowSize{frame.width * scale.value(), frame.height * scale.value()};
}

Result<void> GtkShellWindow::move_to(std::int32_t x, std::int32_t y) {
  auto scale = gdk_scale();
  if (!scale) return std::move(scale).take_error();
  // GTK places windows in GDK's logical pixels; GDK's scale on X11 is a whole number.
  const std::int32_t factor = scale.value();
  auto logical_of = [factor](std::int32_t physical) {
    std::int32_t q = physical / factor;
    return (physical % factor != 0 && physical < 0) ? q - 1 : q;
  };
  placed_at_ = std::make_pair(logical_of(x), logical_of(y));
  kept_place_.reset();
  gtk_window_move(GTK_WINDOW(window_), placed_at_->first, placed_at_->second);
  return success();
}

Result<void> GtkShellWindow::resize_to(double width, double height) {
  if (auto alive = require_alive(); !alive) return alive;
  const double zoom = page_zoom(gtk_widget_get_screen(window_));
  const gint w = std::max(1, gtk_pixels(width, zoom));
  const gint h = std::max(1, gtk_pixels(height, zoom));
  GtkWindow* win = GTK_WINDOW(window_);
  if (!definition_.resizable) {
    // GTK gives a window the user may not resize a fixed size of its minimum and never shrinks
    // it below that: the minimum is the size.
    GdkGeometry fixed{};
    fixed.min_width = w;
    fixed.min_height = h;
    gtk_window_set_geometry_hints(win, nullptr, &fixed, GDK_HINT_MIN_SIZE);
    fixed_width_ = w;
    fixed_height_ = h;
    fixed_size_retries_ = 3;
  }
  gtk_window_set_default_size(win, w, h);
  gtk_window_resize(win, w, h);
  return success();
}

bool GtkShellWindow::is_visible() const {
  return window_ != nullptr && gtk_widget_get_visible(window_);
}

// A resize that comes right after the window was shown can be overtaken by the window manager's
// configuration of the newly mapped window at its earlier size, and GTK takes that answer for the
// answer to its own request. A window the user may not resize should have the size last asked
// for, so it is asked again; a few times at most, in case the window manager refuses it.
gboolean GtkShellWindow::on_configure(GtkWidget* /*widget*/, GdkEvent* event, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  const GdkEventConfigure& configure = event->configure;
  if (window->fixed_size_retries_ > 0 &&
      (configure.width != window->fixed_width_ || configure.height != window->fixed_height_)) {
    --window->fixed_size_retries_;
    gtk_window_resize(GTK_WINDOW(window->window_), window->fixed_width_, window->fixed_height_);
  }
  // A transparent window moved while shown: its page's backdrop follows (GDK gives a toplevel's
  // place on the screen here).
  if (window->definition_.transparent && gtk_widget_get_visible(window->window_)) {
    window->place_page_backdrop(configure.x, configure.y, configure.height);
  }
  return FALSE;
}

gboolean GtkShellWindow::on_delete(GtkWidget* /*widget*/, GdkEvent* /*event*/, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  WindowEvent event{WindowEventKind::CloseRequested};
  if (window->sink_) window->sink_(*window, event);
  return event.close_vetoed ? TRUE : FALSE;
}

gboolean GtkShellWindow::on_focus_in(GtkWidget* /*widget*/, GdkEvent* /*event*/, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  WindowEvent event{WindowEventKind::Focused};
  if (window->sink_) window->sink_(*window, event);
  return FALSE;
}

gboolean GtkShellWindow::on_focus_out(GtkWidget* /*widget*/, GdkEvent* /*event*/, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  WindowEvent event{WindowEventKind::Unfocused};
  if (window->sink_) window->sink_(*window, event);
  return FALSE;
}

void GtkShellWindow::on_destroy(GtkWidget* /*widget*/, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  window->native_handle_ = 0;
  window->window_ = nullptr;
  window->view_ = nullptr;
}

}  // namespace kestro
