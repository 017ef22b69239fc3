#pragma once
// Uncompressed BMP files from the pixels of a screen picture. A page is given such a picture to
// draw beneath itself, on the hotkey's path: writing it costs a copy of the pixels, where a
// compressed format would cost milliseconds.

#include <cstdint>
#include <vector>

namespace kestro {

// A 24-bit BMP of opaque pixels in cairo's native-endian 32-bit layout (0xAARRGGBB per pixel,
// alpha ignored), `stride` bytes from one row to the next. Empty when a size is not positive or
// the rows do not fit the stride.
std::vector<std::uint8_t> encode_bmp(const std::uint8_t* pixels, int width, int height, int stride);

}  // namespace kestro
