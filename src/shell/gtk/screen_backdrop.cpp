#include "shell/gtk/screen_backdrop.hpp"

#include <X11/Xlib-xcb.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <cstring>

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
  if (pending_) xcb_discard_reply(pending_->connection, pending_->cookie.sequence);
  pending_.reset();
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
  const int scale = gdk_window_get_scale_factor(own);
  if (!ask(root, left, top, right - left, bottom - top, scale)) {
    GdkPixbuf* below = gdk_pixbuf_get_from_window(root, left, top, right - left, bottom - top);
    if (below == nullptr) return;
    pixels_ = gdk_cairo_surface_create_from_pixbuf(below, scale, own);
    g_object_unref(below);
  }
  left_ = left;
  top_ = top;
  width_ = right - left;
  height_ = bottom - top;
  ++takes_;
}

namespace {

// Whether the server's images of `screen` come as 32-bit pixels of 8 bits a colour, red highest,
// in this machine's byte order: cairo's own layout, so its rows copy as they are.
bool pixels_in_cairo_layout(const xcb_setup_t* setup, const xcb_screen_t* screen) {
  const bool little_endian = std::endian::native == std::endian::little;
  if ((setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) != little_endian) return false;
  bool whole_words = false;
  for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem != 0;
       xcb_format_next(&formats)) {
    if (formats.data->depth == screen->root_depth) {
      whole_words = formats.data->bits_per_pixel == 32 && formats.data->scanline_pad == 32;
    }
  }
  if (!whole_words) return false;
  for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem != 0;
       xcb_depth_next(&depths)) {
    for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem != 0;
         xcb_visualtype_next(&visuals)) {
      if (visuals.data->visual_id != screen->root_visual) continue;
      return visuals.data->red_mask == 0xff0000 && visuals.data->green_mask == 0xff00 &&
             visuals.data->blue_mask == 0xff;
    }
  }
  return false;
}

// The connection the root's pixels can be read on directly, or none where they do not come in
// cairo's layout (or the screen is not an X server's).
xcb_connection_t* direct_reading(GdkWindow* root) {
  if (!GDK_IS_X11_WINDOW(root)) return nullptr;
  xcb_connection_t* connection = XGetXCBConnection(GDK_WINDOW_XDISPLAY(root));
  const xcb_setup_t* setup = xcb_get_setup(connection);
  const auto root_id = static_cast<xcb_window_t>(GDK_WINDOW_XID(root));
  for (auto screens = xcb_setup_roots_iterator(setup); screens.rem != 0;
       xcb_screen_next(&screens)) {
    if (screens.data->root == root_id) {
      return pixels_in_cairo_layout(setup, screens.data) ? connection : nullptr;
    }
  }
  return nullptr;
}

}  // namespace

bool ScreenBackdrop::ask(GdkWindow* root, int left, int top, int width, int height, int scale) {
  xcb_connection_t* connection = direct_reading(root);
  if (connection == nullptr) return false;
  PendingRead read{connection, {}, width * scale, height * scale, scale};
  read.cookie = xcb_get_image(
      connection, XCB_IMAGE_FORMAT_Z_PIXMAP, static_cast<xcb_window_t>(GDK_WINDOW_XID(root)),
      static_cast<int16_t>(left * scale), static_cast<int16_t>(top * scale),
      static_cast<uint16_t>(read.width), static_cast<uint16_t>(read.height), ~0u);
  // On its way now: the window's map, which follows, is sent behind it.
  xcb_flush(connection);
  pending_ = read;
  return true;
}

void ScreenBackdrop::settle() {
  if (!pending_) return;
  const PendingRead read = *pending_;
  pending_.reset();
  xcb_generic_error_t* error = nullptr;
  xcb_get_image_reply_t* reply = xcb_get_image_reply(read.connection, read.cookie, &error);
  std::free(error);
  if (reply == nullptr) return;
  const auto row_bytes = static_cast<std::size_t>(read.width) * 4;
  const auto length = static_cast<std::size_t>(xcb_get_image_data_length(reply));
  if (length >= row_bytes * static_cast<std::size_t>(read.height)) {
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, read.width, read.height);
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
      cairo_surface_flush(surface);
      unsigned char* rows = cairo_image_surface_get_data(surface);
      const int stride = cairo_image_surface_get_stride(surface);
      const std::uint8_t* data = xcb_get_image_data(reply);
      for (int row = 0; row < read.height; ++row) {
        std::memcpy(rows + static_cast<std::ptrdiff_t>(row) * stride,
                    data + static_cast<std::size_t>(row) * row_bytes, row_bytes);
      }
      cairo_surface_mark_dirty(surface);
      cairo_surface_set_device_scale(surface, read.scale, read.scale);
      pixels_ = surface;
    } else {
      cairo_surface_destroy(surface);
    }
  }
  std::free(reply);
}

void ScreenBackdrop::prepare(GdkScreen* screen) {
  GdkWindow* root = screen != nullptr ? gdk_screen_get_root_window(screen) : nullptr;
  if (root == nullptr || direct_reading(root) != nullptr) return;  // nothing to set up
  if (GdkPixbuf* one = gdk_pixbuf_get_from_window(root, 0, 0, 1, 1)) g_object_unref(one);
}

void ScreenBackdrop::paint(cairo_t* cr, GtkWidget* window) {
  if (!taken() || gdk_screen_is_composited(gtk_widget_get_screen(window))) return;
  settle();
  if (pixels_ == nullptr) return;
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

std::vector<std::uint8_t> ScreenBackdrop::image(std::string_view query) {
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
  settle();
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
  if (!taken() || zoom <= 0 || bottom <= top ||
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
