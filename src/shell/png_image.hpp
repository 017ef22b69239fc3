#pragma once
// PNG files to and from straight RGBA images (libpng).

#include <cstdint>
#include <span>
#include <vector>

#include "core/result.hpp"
#include "core/rgba_image.hpp"

namespace kestro {

// Any PNG colour type and bit depth, converted to 8-bit RGBA; the error says what is wrong.
Result<RgbaImage> decode_png(std::span<const std::uint8_t> file);

Result<std::vector<std::uint8_t>> encode_png(const RgbaImage& image);

}  // namespace kestro
