#pragma once
// Where the status pill and the review popup go, in physical pixels.

#include <cstdint>

#include "platform/desktop.hpp"

namespace kestro {

// logical × scale, rounded to the nearest integer with halves away from zero and saturated to
// the 32-bit range.
std::int32_t scaled_pixels(double logical, double scale);

// Bottom centre of the work area, margin above its bottom edge. The centring division truncates
// toward zero, so a pill wider than the work area starts left of it.
ScreenPoint overlay_position(const ScreenRect& work, std::int32_t width, std::int32_t height,
                             std::int32_t margin);

// Beside the anchor (right of and below it), flipped to the other side on each axis where it
// would leave the work area, then kept inside the work area with its left and top edges on the
// work area's edges when it is larger.
ScreenPoint review_position(ScreenPoint anchor, const ScreenRect& work, std::int32_t width,
                            std::int32_t height, std::int32_t margin);

}  // namespace kestro
