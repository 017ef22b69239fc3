#include "commands/tray_images.hpp"

#include <cstddef>
#include <span>

#include "shell/png_image.hpp"

namespace kestro {

// Compiled in from src/commands/tray_images/*.png by cmake/embed_files.cmake.
extern const unsigned char kBusyTrayIconPng[];
extern const std::size_t kBusyTrayIconPngSize;
extern const unsigned char kRecordingTrayIconPng[];
extern const std::size_t kRecordingTrayIconPngSize;

Result<RgbaImage> decode_tray_image(TrayImage which) {
  if (which == TrayImage::Busy) {
    return decode_png(std::span(kBusyTrayIconPng, kBusyTrayIconPngSize));
  }
  return decode_png(std::span(kRecordingTrayIconPng, kRecordingTrayIconPngSize));
}

}  // namespace kestro
