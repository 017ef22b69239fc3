#include "shell/png_image.hpp"

#include <png.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace kestro {
namespace {

// Images larger than this are refused before any pixel memory is allocated.
constexpr std::uint32_t kMaxSide = 4096;

}  // namespace

Result<RgbaImage> decode_png(std::span<const std::uint8_t> file) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
    return make_error(std::string("cannot decode PNG: ") + image.message);
  }
  if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide) {
    png_image_free(&image);
    return make_error("cannot decode PNG: unsupported size " + std::to_string(image.width) + "x" +
                      std::to_string(image.height));
  }
  image.format = PNG_FORMAT_RGBA;
  RgbaImage out;
  out.width = image.width;
  out.height = image.height;
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    std::string message = image.message;
    png_image_free(&image);
    return make_error("cannot decode PNG: " + message);
  }
  return out;
}

Result<std::vector<std::uint8_t>> encode_png(const RgbaImage& rgba) {
  if (rgba.pixels.size() != static_cast<std::size_t>(rgba.width) * rgba.height * 4) {
    return make_error("cannot encode PNG: the pixels do not match the size");
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = rgba.width;
  image.height = rgba.height;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (!png_image_write_get_memory_size(image, size, 0, rgba.pixels.data(), 0, nullptr)) {
    return make_error(std::string("cannot encode PNG: ") + image.message);
  }
  std::vector<std::uint8_t> file(size);
  if (!png_image_write_to_memory(&image, file.data(), &size, 0, rgba.pixels.data(), 0, nullptr)) {
    return make_error(std::string("cannot encode PNG: ") + image.message);
  }
  file.resize(size);
  return file;
}

}  // namespace kestro
