#pragma once
// Points and rectangles on the screen, shared by the Desktop port, its adapters and the monitor
// arithmetic of core/screen_geometry.hpp.

#include <cstdint>

namespace kestro {

// Screen coordinates in physical pixels; a rectangle's right and bottom edges are exclusive.
struct ScreenPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
};
struct ScreenRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// Which monitor answers for a point that lies on none.
enum class MonitorFallback { Nearest, Primary };

}  // namespace kestro
