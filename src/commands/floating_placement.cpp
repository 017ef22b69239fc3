#include "commands/floating_placement.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestro {
namespace {

std::int32_t saturate(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

std::int32_t scaled_pixels(double logical, double scale) {
  const double value = std::round(logical * scale);  // halves away from zero
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(value);
}

ScreenPoint overlay_position(const ScreenRect& work, std::int32_t width, std::int32_t height,
                             std::int32_t margin) {
  const std::int64_t free_width = std::int64_t{work.right} - work.left - width;
  return ScreenPoint{saturate(work.left + free_width / 2),
                     saturate(std::int64_t{work.bottom} - height - margin)};
}

ScreenPoint review_position(ScreenPoint anchor, const ScreenRect& work, std::int32_t width,
                            std::int32_t height, std::int32_t margin) {
  std::int64_t x = std::int64_t{anchor.x} + margin;
  if (x + width > work.right) x = std::int64_t{anchor.x} - margin - width;
  std::int64_t y = std::int64_t{anchor.y} + margin;
  if (y + height > work.bottom) y = std::int64_t{anchor.y} - margin - height;
  x = std::clamp<std::int64_t>(x, work.left, std::max<std::int64_t>(work.left, work.right - width));
  y = std::clamp<std::int64_t>(y, work.top, std::max<std::int64_t>(work.top, work.bottom - height));
  return ScreenPoint{saturate(x), saturate(y)};
}

}  // namespace kestro
