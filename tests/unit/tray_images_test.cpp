#include "commands/tray_images.hpp"

#include <gtest/gtest.h>

#include "app/command_router.hpp"
#include "shell/fake/fake_app.hpp"
#include "shell/png_image.hpp"

namespace kestro {
namespace {

struct Rgba {
  int r, g, b, a;
};

Rgba pixel(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  std::size_t at = (static_cast<std::size_t>(y) * image.width + x) * 4;
  return {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2], image.pixels[at + 3]};
}

TEST(TrayImages, BothAre32SquareOliveWithALightMarkAndDifferOnlyInTheAccent) {
  auto busy = decode_tray_image(TrayImage::Busy);
  auto recording = decode_tray_image(TrayImage::Recording);
  ASSERT_TRUE(busy.ok()) << busy.error();
  ASSERT_TRUE(recording.ok()) << recording.error();
  for (const RgbaImage* image : {&busy.value(), &recording.value()}) {
    ASSERT_EQ(image->width, 32u);
    ASSERT_EQ(image->height, 32u);
    Rgba background = pixel(*image, 4, 28);
    EXPECT_EQ((background.r << 16 | background.g << 8 | background.b), 0x273E06);
    EXPECT_EQ(background.a, 255);
    EXPECT_EQ(pixel(*image, 0, 0).a, 0);  // rounded corner
  }
  int differing = 0;
  for (std::uint32_t y = 0; y < 32; ++y) {
    for (std::uint32_t x = 0; x < 32; ++x) {
      Rgba b = pixel(busy.value(), x, y);
      Rgba r = pixel(recording.value(), x, y);
      if (b.r == r.r && b.g == r.g && b.b == r.b && b.a == r.a) continue;
      ++differing;
      EXPECT_EQ((b.r << 16 | b.g << 8 | b.b), 0xE3B256) << x << "," << y;
      EXPECT_EQ((r.r << 16 | r.g << 8 | r.b), 0xF07A6E) << x << "," << y;
    }
  }
  EXPECT_EQ(differing, 6 * 3);
}

TEST(TrayImages, CorruptFilesAreRefusedWithTheDecodersText) {
  const std::uint8_t not_png[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  auto decoded = decode_png(not_png);
  ASSERT_FALSE(decoded.ok());
  EXPECT_NE(decoded.error().find("cannot decode PNG"), std::string::npos);
}

TEST(TrayState, BusyAndRecordingShowTheirImageAndTooltipDecodedEachTime) {
  FakeApp app;
  FakeTray& tray = app.add_tray();
  app.mutable_context().default_window_icon = RgbaImage{1, 1, {1, 2, 3, 4}};
  const std::pair<const char*, const char*> cases[] = {
      {"busy", "Kestro - working"},
      {"busy", "Kestro - working"},
      {"recording", "Kestro - listening"},
      {"idle", "Kestro"},
  };
  for (const auto& [state, tooltip] : cases) {
    CapturedAnswer answer;
    PageCall call = make_call(app, "set_tray_state", Json{{"state", state}}, answer);
    ASSERT_TRUE(command_router(call));
    EXPECT_EQ(answer.value(), Json(nullptr)) << state;
    EXPECT_EQ(tray.tooltips.back(), tooltip);
  }
  ASSERT_EQ(tray.icons.size(), 4u);
  EXPECT_EQ(tray.icons[0].width, 32u);
  EXPECT_EQ(tray.icons[0].pixels, tray.icons[1].pixels);
  EXPECT_NE(tray.icons[0].pixels, tray.icons[2].pixels);
  EXPECT_EQ(tray.icons[3].width, 1u);
}

}  // namespace
}  // namespace kestro
