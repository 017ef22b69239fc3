#include "platform/linux/pixbuf_decoder.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstring>

namespace kestro {
namespace {

// Fed in pieces, so a refusal in size-prepared stops the work early.
constexpr std::size_t kPiece = 64 * 1024;

const char* loader_type(std::string_view encoded) {
  static constexpr std::string_view kPng("\x89PNG\r\n\x1a\n", 8);
  static constexpr std::string_view kJpeg("\xff\xd8\xff", 3);
  if (encoded.starts_with(kPng)) return "png";
  if (encoded.starts_with(kJpeg)) return "jpeg";
  return nullptr;
}

struct SizeCheck {
  std::uint64_t max_pixels;
  int width = 0;
  int height = 0;
  bool refused = false;
};

void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* check = static_cast<SizeCheck*>(data);
  check->width = width;
  check->height = height;
  const bool fits =
      width > 0 && height > 0 &&
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= check->max_pixels;
  if (fits) return;
  check->refused = true;
  // A size of 0 makes the loader stop before it allocates the pixels.
  gdk_pixbuf_loader_set_size(loader, 0, 0);
}

std::string error_text(GError* error, const char* fallback) {
  std::string text = error != nullptr && error->message != nullptr ? error->message : fallback;
  if (error != nullptr) g_error_free(error);
  return text;
}

RgbaImage to_rgba(GdkPixbuf* pixbuf) {
  RgbaImage image;
  image.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf));
  image.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf));
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  image.pixels.resize(std::size_t{image.width} * image.height * 4);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const guchar* row = pixels + stride * y;
    std::uint8_t* out = image.pixels.data() + std::size_t{y} * image.width * 4;
    for (std::uint32_t x = 0; x < image.width; ++x, row += channels, out += 4) {
      out[0] = row[0];
      out[1] = row[1];
      out[2] = row[2];
      out[3] = channels == 4 ? row[3] : 0xff;
    }
  }
  return image;
}

}  // namespace

Result<RgbaImage> decode_png_or_jpeg(std::string_view encoded, std::uint64_t max_pixels) {
  const char* type = loader_type(encoded);
  if (type == nullptr) return make_error("unsupported image format: only PNG and JPEG are read");
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, &error);
  if (loader == nullptr)
    return make_error("cannot read " + std::string(type) + ": " + error_text(error, "no loader"));
  SizeCheck check{max_pixels};
  g_signal_connect(loader, "size-prepared", G_CALLBACK(on_size_prepared), &check);

  bool written = true;
  for (std::size_t at = 0; at < encoded.size() && written && !check.refused; at += kPiece) {
    const std::size_t n = std::min(kPiece, encoded.size() - at);
    written = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(encoded.data() + at),
                                      n, &error) != FALSE;
  }
  GError* close_error = nullptr;
  const bool closed = gdk_pixbuf_loader_close(loader, written ? &close_error : nullptr) != FALSE;
  Result<RgbaImage> outcome = make_error("");
  if (check.refused) {
    outcome = make_error("image too large: " + std::to_string(check.width) + " x " +
                         std::to_string(check.height) + " pixels, at most " +
                         std::to_string(max_pixels) + " pixels");
  } else if (!written) {
    outcome = make_error("cannot decode the " + std::string(type) +
                         " image: " + error_text(error, "damaged data"));
    error = nullptr;
  } else if (!closed) {
    outcome = make_error("cannot decode the " + std::string(type) +
                         " image: " + error_text(close_error, "incomplete data"));
    close_error = nullptr;
  } else if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
             pixbuf == nullptr || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
             gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
             gdk_pixbuf_get_n_channels(pixbuf) < 3) {
    outcome = make_error("cannot decode the " + std::string(type) + " image: no pixels");
  } else if (static_cast<std::uint64_t>(gdk_pixbuf_get_width(pixbuf)) *
                 static_cast<std::uint64_t>(gdk_pixbuf_get_height(pixbuf)) >
             max_pixels) {
    outcome = make_error("image too large: at most " + std::to_string(max_pixels) + " pixels");
  } else {
    outcome = to_rgba(pixbuf);
  }
  if (error != nullptr) g_error_free(error);
  if (close_error != nullptr) g_error_free(close_error);
  g_object_unref(loader);
  return outcome;
}

}  // namespace kestro
