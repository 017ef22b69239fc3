#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "manifest/manifest.hpp"

namespace kestro {
namespace {

struct Colour {
  double r, g, b;
};

constexpr Colour kOlive{0x27, 0x3E, 0x06};
constexpr Colour kMark{0xF5, 0xF4, 0xF0};

struct Point {
  double x, y;
};

// A stroke of the mark, in units of the icon's side, with round ends.
struct Stroke {
  Point from, to;
};

// A bold "K": the stem, then the arm and the leg, which start just right of the stem so the
// letter keeps a visible notch at small sizes.
constexpr double kStrokeWidth = 0.13;
constexpr std::array<Stroke, 3> kLetterK{{
    {{0.35, 0.27}, {0.35, 0.73}},
    {{0.42, 0.54}, {0.67, 0.27}},
    {{0.48, 0.47}, {0.68, 0.73}},
}};

constexpr double kCornerRadius = 0.22;

// Coverage of a pixel by a shape from the signed distance (in pixels) of the pixel's centre to the
// shape's edge: a one-pixel ramp gives anti-aliased edges without supersampling.
double coverage(double signed_distance) {
  return std::clamp(0.5 - signed_distance, 0.0, 1.0);
}

// Signed distance to a rounded square filling the whole image.
double rounded_square_distance(Point p, double size) {
  const double half = size / 2;
  const double radius = kCornerRadius * size;
  const double qx = std::abs(p.x - half) - (half - radius);
  const double qy = std::abs(p.y - half) - (half - radius);
  const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
  const double inside = std::min(std::max(qx, qy), 0.0);
  return outside + inside - radius;
}

// Signed distance to a stroke of the given width with round caps.
double stroke_distance(Point p, const Stroke& stroke, double size) {
  const Point a{stroke.from.x * size, stroke.from.y * size};
  const Point b{stroke.to.x * size, stroke.to.y * size};
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double t =
      std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy)) - kStrokeWidth * size / 2;
}

std::uint8_t channel(double value) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 255.0)));
}

}  // namespace

std::optional<RgbaImage> default_app_icon(int system_icon_size) {
  const int side = system_icon_size <= 0 ? kFallbackIconSize : system_icon_size;
  if (side > kMaxDefaultIconSize) return std::nullopt;

  RgbaImage image;
  image.width = static_cast<std::uint32_t>(side);
  image.height = static_cast<std::uint32_t>(side);
  image.pixels.resize(static_cast<std::size_t>(side) * static_cast<std::size_t>(side) * 4);

  const double size = side;
  std::size_t at = 0;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const Point centre{x + 0.5, y + 0.5};
      const double body = coverage(rounded_square_distance(centre, size));
      double mark = 0;
      for (const Stroke& stroke : kLetterK) {
        mark = std::max(mark, coverage(stroke_distance(centre, stroke, size)));
      }
      // Straight alpha: the colour is the mark blended over the olive, the alpha is the body's
      // alone (the mark lies well inside it).
      image.pixels[at++] = channel(kOlive.r + (kMark.r - kOlive.r) * mark);
      image.pixels[at++] = channel(kOlive.g + (kMark.g - kOlive.g) * mark);
      image.pixels[at++] = channel(kOlive.b + (kMark.b - kOlive.b) * mark);
      image.pixels[at++] = channel(255 * body);
    }
  }
  return image;
}

}  // namespace kestro
