#pragma once
// How many GTK pixels one pixel of a page covers.
//
// WebKitGTK zooms every page by the screen's font resolution over 96 dpi: with Xft.dpi 144 (or
// GDK_DPI_SCALE 1.5) a page's pixel is 1.5 GTK pixels wide. Window sizes are given in the pages'
// pixels (the review page measures its height in them), so a window is sized in GTK pixels
// times this zoom; otherwise a page sees less room than its window was defined with and the
// review popup cuts off its own buttons.

#include <gtk/gtk.h>

namespace kestro {

// The screen's resolution over 96 dpi; 1 when the resolution is not known.
double page_zoom(GdkScreen* screen);

// A length in page pixels as whole GTK pixels (nearest, halves away from zero).
gint gtk_pixels(double page_pixels, double zoom);

}  // namespace kestro
