#pragma once
// Keeps a window's web view running while the window itself is hidden.
//
// WebKit lets a page start media capture only while its view sits in a real toplevel (a
// GtkOffscreenWindow does not count) and treats the page as hidden while that toplevel is
// unmapped or minimised: a microphone request then waits, unanswered, until the window is
// shown again. While its window is hidden, the holder moves the view into a mapped popup
// window placed outside every monitor: the window manager does not manage it (no taskbar or
// pager entry, no place in the focus order) and the user never sees it, but WebKit counts the
// page as in a window and visible, so it keeps recording.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace kestro {

class OffscreenViewHolder {
 public:
  OffscreenViewHolder() = default;
  OffscreenViewHolder(const OffscreenViewHolder&) = delete;
  OffscreenViewHolder& operator=(const OffscreenViewHolder&) = delete;
  ~OffscreenViewHolder();

  // Takes the view out of `home` into the off-screen popup, at the size it has there so the
  // page keeps its layout. Does nothing when the view is held already.
  void hold(WebKitWebView* view, GtkWindow* home);
  // Puts the view back into `home` and lets go of the popup. Does nothing when nothing is held.
  void give_back(WebKitWebView* view, GtkWindow* home);
  bool holding() const { return popup_ != nullptr; }

 private:
  GtkWidget* popup_ = nullptr;
};

}  // namespace kestro
