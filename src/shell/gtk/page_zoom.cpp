#include "shell/gtk/page_zoom.hpp"

#include <cmath>

namespace kestro {

double page_zoom(GdkScreen* screen) {
  if (screen == nullptr) return 1.0;
  const double resolution = gdk_screen_get_resolution(screen);
  if (!std::isfinite(resolution) || resolution <= 0) return 1.0;  // -1: not set
  return resolution / 96.0;
}

gint gtk_pixels(double page_pixels, double zoom) {
  return static_cast<gint>(std::lround(page_pixels * zoom));
}

}  // namespace kestro
