#include "shell/gtk/screen_backdrop.hpp"

namespace kestro {

ScreenBackdrop::~ScreenBackdrop() { forget(); }

void ScreenBackdrop::forget() {
  if (pixels_ != nullptr) cairo_surface_destroy(pixels_);
  pixels_ = nullptr;
}

void ScreenBackdrop::take(GtkWidget* window, int x, int y, int width, int height) {
  forget();
  GdkScreen* screen = gtk_widget_get_screen(window);
  if (screen == nullptr || gdk_screen_is_composited(screen) || width <= 0 || height <= 0) return;
  GdkWindow* root = gdk_screen_get_root_window(screen);
  GdkWindow* own = gtk_widget_get_window(window);
  if (root == nullptr || own == nullptr) return;
  // The part of the rectangle that lies on the screen; the rest stays transparent (black).
  const int left = MAX(x, 0);
  const int top = MAX(y, 0);
  const int right = MIN(x + width, gdk_window_get_width(root));
  const int bottom = MIN(y + height, gdk_window_get_height(root));
  if (right <= left || bottom <= top) return;
  GdkPixbuf* below = gdk_pixbuf_get_from_window(root, left, top, right - left, bottom - top);
  if (below == nullptr) return;
  cairo_surface_t* part =
      gdk_cairo_surface_create_from_pixbuf(below, gdk_window_get_scale_factor(own), own);
  g_object_unref(below);
  // Laid out as the window's own pixels: the part's place within the window.
  pixels_ = cairo_surface_create_similar(part, CAIRO_CONTENT_COLOR_ALPHA, width, height);
  cairo_t* cr = cairo_create(pixels_);
  cairo_set_source_surface(cr, part, left - x, top - y);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(part);
}

void ScreenBackdrop::paint(cairo_t* cr) const {
  if (pixels_ == nullptr) return;
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OVER);
  cairo_set_source_surface(cr, pixels_, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
}

}  // namespace kestro
