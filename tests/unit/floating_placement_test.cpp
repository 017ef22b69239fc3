#include "commands/floating_placement.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace kestro {
namespace {

TEST(ScaledPixels, RoundsHalvesAwayFromZeroAndSaturates) {
  const struct {
    double logical, scale;
    std::int32_t pixels;
  } cases[] = {
      {12, 1.0, 12},
      {12, 1.25, 15},
      {12, 1.5, 18},
      {12, 2.0, 24},
      {16, 1.25, 20},
      {420, 1.25, 525},
      {300, 1.25, 375},
      {2.5, 1.0, 3},
      {-2.5, 1.0, -3},
      {1e12, 1.0, std::numeric_limits<std::int32_t>::max()},
      {-1e12, 1.0, std::numeric_limits<std::int32_t>::min()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scaled_pixels(c.logical, c.scale), c.pixels) << c.logical << " x " << c.scale;
  }
}

TEST(OverlayPlacement, BottomCentreOfTheWorkAreaAtEveryScale) {
  const ScreenRect primary{0, 0, 1920, 1040};
  const ScreenRect secondary{1920, 0, 3840, 1040};
  const struct {
    ScreenRect work;
    std::int32_t width, height;
    double scale;
    ScreenPoint expected;
  } cases[] = {
      {primary, 280, 96, 1.0, {820, 932}},
      {primary, 350, 120, 1.25, {785, 905}},
      {secondary, 420, 144, 1.5, {2670, 878}},
      {primary, 560, 192, 2.0, {680, 824}},
      // Wider than the work area: the centring truncates toward zero and starts left of it.
      {ScreenRect{100, 0, 300, 500}, 301, 50, 1.0, {50, 438}},  // -101 / 2 = -50
      {ScreenRect{100, 0, 300, 500}, 303, 50, 1.0, {49, 438}},  // -103 / 2 = -51
  };
  for (const auto& c : cases) {
    ScreenPoint at = overlay_position(c.work, c.width, c.height, scaled_pixels(12, c.scale));
    EXPECT_EQ(at.x, c.expected.x) << c.width << "@" << c.scale;
    EXPECT_EQ(at.y, c.expected.y) << c.width << "@" << c.scale;
  }
}

TEST(ReviewPlacement, BesideTheAnchorFlippedAndClamped) {
  const ScreenRect work{0, 0, 1920, 1040};
  const struct {
    const char* what;
    ScreenPoint anchor;
    ScreenRect work;
    double scale;
    double height;
    ScreenPoint expected;
  } cases[] = {
      {"below right", {1000, 500}, work, 1.25, 300, {1020, 520}},
      {"both flipped", {1800, 900}, work, 1.25, 300, {1255, 505}},
      {"scale 1", {100, 100}, work, 1.0, 220, {116, 116}},
      {"scale 1.5, flipped up", {400, 900}, work, 1.5, 150, {424, 651}},
      {"scale 2, flipped left", {1500, 100}, work, 2.0, 150, {628, 132}},
      // Flipped above the top: clamped to the work area's top.
      {"clamped top", {500, 200}, ScreenRect{0, 0, 1920, 400}, 1.0, 300, {516, 0}},
      // Flipped left of the work area: clamped to its left edge.
      {"clamped left", {300, 100}, ScreenRect{0, 0, 500, 1040}, 1.0, 150, {0, 116}},
      // Larger than the work area: the left and top edges sit on the work area's edges.
      {"larger than work", {50, 50}, ScreenRect{10, 20, 300, 200}, 1.0, 420, {10, 20}},
      // Work area of a monitor left of the primary one.
      {"negative monitor", {-500, 300}, ScreenRect{-1280, 0, 0, 1024}, 1.0, 200, {-484, 316}},
  };
  for (const auto& c : cases) {
    const std::int32_t w = scaled_pixels(420, c.scale);
    const std::int32_t h = scaled_pixels(c.height, c.scale);
    ScreenPoint at = review_position(c.anchor, c.work, w, h, scaled_pixels(16, c.scale));
    EXPECT_EQ(at.x, c.expected.x) << c.what;
    EXPECT_EQ(at.y, c.expected.y) << c.what;
  }
}

}  // namespace
}  // namespace kestro
