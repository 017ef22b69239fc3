#pragma once
// One configured window: a GTK toplevel holding the page's web view.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "shell/gtk/offscreen_view_holder.hpp"
#include "shell/gtk/screen_backdrop.hpp"
#include "shell/shell.hpp"
#include "shell/window_definition.hpp"

namespace kestro {

class GtkShellWindow : public ShellWindow {
 public:
  using EventSink = std::function<void(GtkShellWindow& window, WindowEvent& event)>;

  // Builds the toplevel around the view with every flag of the definition, and shows it when
  // the definition says so.
  static Result<std::unique_ptr<GtkShellWindow>> create(const WindowDefinition& definition,
                                                        WebKitWebView* view,
                                                        const std::optional<RgbaImage>& icon,
                                                        EventSink sink);
  ~GtkShellWindow() override;

  const std::string& label() const override { return definition_.label; }
  // Safe from any thread (the undo's clipboard write asks from a task): the X window id is
  // kept when the window is realized and dropped when it is destroyed.
  WindowHandle native_handle() const override;
  Result<void> show() override;
  Result<void> hide() override;
  Result<void> minimize() override;
  Result<void> unminimize() override;
  Result<void> focus() override;
  bool is_visible() const override;
  Result<void> set_shadow(bool shadow) override;
  Result<void> set_click_through(bool click_through) override;
  Result<void> set_keep_on_top(bool on_top) override;
  Result<WindowSize> outer_size() override;
  Result<double> scale_factor() override;
  Result<void> move_to(std::int32_t x, std::int32_t y) override;
  Result<void> resize_to(double width, double height) override;
  // Parks the page's view outside every monitor while the window is away (see
  // OffscreenViewHolder), or brings it home to rest there.
  void keep_page_live_while_hidden(bool live) override;

  // This window's page may be kept live while the window is hidden or minimised: the main page,
  // which records voice input while the program sits in the tray or on the task bar.
  void allow_page_to_run_while_hidden() { page_may_run_hidden_ = true; }
  // The page's view is parked outside every monitor while the window is hidden.
  bool page_parked() const { return view_holder_.holding(); }

  bool alive() const { return window_ != nullptr; }
  GtkWindow* gtk_window() const { return GTK_WINDOW(window_); }
  WebKitWebView* view() const { return view_; }
  const WindowDefinition& definition() const { return definition_; }
  // The screen under a transparent window as last taken, as an image file for its page; empty
  // when none was taken.
  std::vector<std::uint8_t> backdrop_image(std::string_view query) {
    return backdrop_.image(query);
  }

 private:
  GtkShellWindow(WindowDefinition definition, WebKitWebView* view, EventSink sink);
  void apply_definition(const std::optional<RgbaImage>& icon);
  void announce_state_before_map();
  void apply_input_shape();
  // A window shown without the focus may take it again, as its definition says.
  void let_take_focus_again();
  // Returns the place and height (GTK pixels) the window is about to be shown at.
  std::tuple<int, int, int> take_backdrop();
  // Has the page draw the backdrop beneath its content for the window's inside at (x, y),
  // `height` high, or take it away where it is not needed; nothing when the page has it so
  // already.
  void place_page_backdrop(int x, int y, int height);
  void take_page_backdrop_away();
  // Before a hidden window is mapped again: asks for the place it was hidden at.
  void return_to_kept_place();
  // Hidden or minimised.
  bool away() const;
  Result<void> require_alive() const;
  // GDK's whole-number scale of the window (GDK_SCALE).
  Result<int> gdk_scale() const;

  static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self);
  static gboolean on_focus_in(GtkWidget* widget, GdkEvent* event, gpointer self);
  static gboolean on_focus_out(GtkWidget* widget, GdkEvent* event, gpointer self);
  static void on_destroy(GtkWidget* widget, gpointer self);
  static void on_realize(GtkWidget* widget, gpointer self);
  static gboolean on_map(GtkWidget* widget, GdkEvent* event, gpointer self);
  static gboolean on_window_state(GtkWidget* widget, GdkEvent* event, gpointer self);
  static gboolean on_configure(GtkWidget* widget, GdkEvent* event, gpointer self);
  static gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer self);
  static void on_composited_changed(GdkScreen* screen, gpointer self);

  WindowDefinition definition_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  EventSink sink_;
  std::atomic<WindowHandle> native_handle_{0};
  bool click_through_ = false;
  // Shown by show() as a window that cannot take the focus, until focus() is asked.
  bool shown_without_focus_ = false;
  // The size last asked of a window the user may not resize (GTK pixels), and how many more
  // times it is asked again when the window manager configures the window to another size.
  gint fixed_width_ = 0;
  gint fixed_height_ = 0;
  int fixed_size_retries_ = 0;
  bool page_may_run_hidden_ = false;
  // Asked to keep its page live while away. A parked page draws every frame as a shown one does
  // (the whole main page for each line of a run's log), which cost a hotkey run from the tray
  // most of its time, so it is parked only while it must be.
  bool page_live_while_hidden_ = false;
  OffscreenViewHolder view_holder_;
  // Where move_to last placed the window (GTK pixels).
  std::optional<std::pair<int, int>> placed_at_;
  // Where a window the window manager places stood when it was hidden (GTK pixels): shown again,
  // it comes back there rather than wherever the window manager's placement puts a new window.
  std::optional<std::pair<int, int>> kept_place_;
  ScreenBackdrop backdrop_;
  // The backdrop script the page last ran: none has set a backdrop yet.
  std::string page_backdrop_script_ = ScreenBackdrop::page_script_taking_it_away();
  GdkScreen* screen_ = nullptr;  // a transparent window's, whose compositing it follows
};

}  // namespace kestro
