#pragma once
// The two state images of the tray icon, stored as PNG files (src/commands/tray_images/, drawn
// by tools/draw_tray_images.cpp) and decoded anew on every use.

#include "core/result.hpp"
#include "core/rgba_image.hpp"

namespace kestro {

enum class TrayImage { Busy, Recording };

Result<RgbaImage> decode_tray_image(TrayImage which);

}  // namespace kestro
