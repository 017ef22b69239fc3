#include "shell/gtk/screen_backdrop.hpp"

#include <algorithm>
#include <charconv>
#include <cstddef>

#include "core/json.hpp"
#include "shell/bmp_image.hpp"

namespace kestro {
namespace {

// A length for a style sheet: with a point whatever the locale (GTK sets the user's, and some
// write a comma), to a thousandth of a pixel.
std::string css_pixels(double pixels) {
  char text[32];
  auto written = std::to_chars(text, text + sizeof text, pixels, std::chars_format::fixed, 3);
  if (written.ec != std::errc{}) return "0px";
  return std::string(text, written.ptr) + "px";
}

}  // namespace

ScreenBackdrop::~ScreenBackdrop() {
  forget();
}

void ScreenBackdrop::forget() {
  if (pixels_ != nullptr) cairo_surface_destroy(pixels_);
  pixels_ = nullptr;
}

void ScreenBackdrop::take(GtkWidget* window, int x, int y, int width, int height) {
  forget();
  GdkScreen* screen = gtk_widget_get_screen(window);
  // Taken where a compositor runs too: it may stop while the window is shown, and the screen
  // under the window cannot be read any more once the window covers it.
  if (screen == nullptr || width <= 0) return;
  GdkWindow* root = gdk_screen_get_root_window(screen);
  GdkWindow* own = gtk_widget_get_window(window);
  if (root == nullptr || own == nullptr) return;
  // The part of the column that lies on the screen; the rest stays transparent (black). Where a
  // compositor blends the window, the picture is only for the compositor stopping while the
  // window is shown: the window's own rows then do, and reading a tenth of the column keeps the
  // show quick.
  const int left = MAX(x, 0);
  const int right = MIN(x + width, gdk_window_get_width(root));
  const bool composited = gdk_screen_is_composited(screen);
  const int top = composited ? MAX(y, 0) : 0;
  const int bottom =
      composited ? MIN(y + height, gdk_window_get_height(root)) : gdk_window_get_height(root);
  if (right <= left || bottom <= top) return;
  GdkPixbuf* below = gdk_pixbuf_get_from_window(root, left, top, right - left, bottom - top);
  if (below == nullptr) return;
  pixels_ = gdk_cairo_surface_create_from_pixbuf(below, gdk_window_get_scale_factor(own), own);
  g_object_unref(below);
  left_ = left;
  top_ = top;
  width_ = right - left;
  height_ = bottom - top;
  ++takes_;
}

void ScreenBackdrop::prepare(GdkScreen* screen) {
  GdkWindow* root = screen != nullptr ? gdk_screen_get_root_window(screen) : nullptr;
  if (root == nullptr) return;
  if (GdkPixbuf* one = gdk_pixbuf_get_from_window(root, 0, 0, 1, 1)) g_object_unref(one);
}

void ScreenBackdrop::paint(cairo_t* cr, GtkWidget* window) const {
  if (pixels_ == nullptr || gdk_screen_is_composited(gtk_widget_get_screen(window))) return;
  GdkWindow* own = gtk_widget_get_window(window);
  if (own == nullptr) return;
  int x = 0;
  int y = 0;
  gdk_window_get_origin(own, &x, &y);  // where the window is now, also after it moved or grew
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OVER);
  cairo_set_source_surface(cr, pixels_, left_ - x, top_ - y);
  cairo_paint(cr);
  cairo_restore(cr);
}

std::vector<std::uint8_t> ScreenBackdrop::image(std::string_view query) const {
  // "take-top-rows", as page_script writes it.
  int numbers[3] = {};
  const char* at = query.data();
  const char* end = query.data() + query.size();
  for (int i = 0; i < 3; ++i) {
    if (i > 0 && (at == end || *at++ != '-')) return {};
    auto read = std::from_chars(at, end, numbers[i]);
    if (read.ec != std::errc{}) return {};
    at = read.ptr;
  }
  const auto [take, top, rows] = numbers;
  if (at != end || take != static_cast<int>(takes_) || pixels_ == nullptr ||
      cairo_surface_get_type(pixels_) != CAIRO_SURFACE_TYPE_IMAGE || top < top_ || rows <= 0 ||
      top + rows > top_ + height_) {
    return {};
  }
  const cairo_format_t format = cairo_image_surface_get_format(pixels_);
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return {};
  cairo_surface_flush(pixels_);
  // The surface's rows are device pixels: GDK's whole-number scale of GTK's.
  const int scale = std::max(1, cairo_image_surface_get_height(pixels_) / std::max(1, height_));
  const int stride = cairo_image_surface_get_stride(pixels_);
  return encode_bmp(cairo_image_surface_get_data(pixels_) +
                        static_cast<std::ptrdiff_t>((top - top_) * scale) * stride,
                    cairo_image_surface_get_width(pixels_), rows * scale, stride);
}

const char* ScreenBackdrop::page_script_taking_it_away() {
  return "document.documentElement.style.removeProperty('background');";
}

std::string ScreenBackdrop::page_script(GtkWidget* window, int x, int y, int height,
                                        std::string_view image_path, double zoom) const {
  const int top = std::max(y, top_);
  const int bottom = std::min(y + std::max(height, 1), top_ + height_);
  if (pixels_ == nullptr || zoom <= 0 || bottom <= top ||
      gdk_screen_is_composited(gtk_widget_get_screen(window))) {
    return page_script_taking_it_away();
  }
  // The page's pixels are GTK pixels over the zoom; the page never scrolls.
  const std::string query =
      std::to_string(takes_) + "-" + std::to_string(top) + "-" + std::to_string(bottom - top);
  const std::string value = "url(\"" + std::string(image_path) + "?" + query + "\") no-repeat " +
                            css_pixels((left_ - x) / zoom) + " " + css_pixels((top - y) / zoom) +
                            " / " + css_pixels(width_ / zoom) + " " +
                            css_pixels((bottom - top) / zoom);
  return "document.documentElement.style.setProperty('background', " + dump_json(Json(value)) +
         ");";
}

}  // namespace kestro
