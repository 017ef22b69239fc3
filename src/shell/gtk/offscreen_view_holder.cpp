#include "shell/gtk/offscreen_view_holder.hpp"

#include <algorithm>

namespace kestro {
namespace {

void move_child(GtkWidget* child, GtkWidget* from, GtkWidget* to) {
  g_object_ref(child);
  gtk_container_remove(GTK_CONTAINER(from), child);
  gtk_container_add(GTK_CONTAINER(to), child);
  g_object_unref(child);
}

}  // namespace

OffscreenViewHolder::~OffscreenViewHolder() {
  if (popup_ != nullptr) gtk_widget_destroy(popup_);
}

void OffscreenViewHolder::hold(WebKitWebView* view, GtkWindow* home) {
  GtkWidget* widget = GTK_WIDGET(view);
  if (popup_ != nullptr || gtk_widget_get_parent(widget) != GTK_WIDGET(home)) return;
  int width = 0;
  int height = 0;
  gtk_window_get_size(home, &width, &height);
  width = std::max(width, 1);
  height = std::max(height, 1);

  // A popup is override-redirect: the window manager neither moves it back onto a monitor nor
  // lists it, and it never takes the keyboard focus. Monitors lie inside the root window, whose
  // origin is 0,0, so a window ending left of and above it is outside all of them.
  popup_ = gtk_window_new(GTK_WINDOW_POPUP);
  GtkWindow* popup = GTK_WINDOW(popup_);
  gtk_window_set_title(popup, gtk_window_get_title(home));
  gtk_window_set_accept_focus(popup, FALSE);
  gtk_window_set_focus_on_map(popup, FALSE);
  gtk_window_set_skip_taskbar_hint(popup, TRUE);
  gtk_window_set_skip_pager_hint(popup, TRUE);
  gtk_widget_set_visual(popup_, gtk_widget_get_visual(GTK_WIDGET(home)));
  gtk_window_set_default_size(popup, width, height);
  gtk_window_move(popup, -width - 64, -height - 64);
  move_child(widget, GTK_WIDGET(home), popup_);
  gtk_widget_show(popup_);
}

void OffscreenViewHolder::give_back(WebKitWebView* view, GtkWindow* home) {
  if (popup_ == nullptr) return;
  if (view != nullptr && gtk_widget_get_parent(GTK_WIDGET(view)) == popup_) {
    move_child(GTK_WIDGET(view), popup_, GTK_WIDGET(home));
    // The keys go to the page again, also when the window is back on screen already (restored
    // from minimised) and so does not pick its focus widget anew.
    gtk_widget_grab_focus(GTK_WIDGET(view));
  }
  gtk_widget_destroy(popup_);
  popup_ = nullptr;
}

}  // namespace kestro
