#pragma once
// PNG and JPEG files to straight RGBA images, through GdkPixbuf's own PNG and JPEG loaders only
// (the other loaders are never reached by page data).

#include <cstdint>
#include <string_view>

#include "core/result.hpp"
#include "core/rgba_image.hpp"

namespace kestro {

// An image of more than max_pixels is refused as soon as its header is read, before its pixels
// are decoded; a damaged file answers the decoder's error.
Result<RgbaImage> decode_png_or_jpeg(std::string_view encoded, std::uint64_t max_pixels);

}  // namespace kestro
