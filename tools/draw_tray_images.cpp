// Draws the tray icon's two state images: the program's icon at 32 x 32 with a small accent to
// the right of the mark's top, amber while working and coral red while listening. Run it after
// changing the icon and commit the PNG files it writes:
//
//   cmake --build --preset test --target kestro_draw_tray_images
//   build/test/kestro_draw_tray_images src/commands/tray_images

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "manifest/manifest.hpp"
#include "shell/png_image.hpp"

namespace {

constexpr int kSide = 32;

// 6 x 3 pixels right of the top of the letter's arm, inside the rounded square.
constexpr int kAccentLeft = 24;
constexpr int kAccentTop = 7;
constexpr int kAccentWidth = 6;
constexpr int kAccentHeight = 3;

struct Rgb {
  std::uint8_t r, g, b;
};

bool write_image(const std::string& path, Rgb accent) {
  auto icon = kestro::default_app_icon(kSide);
  if (!icon) return false;
  for (int y = kAccentTop; y < kAccentTop + kAccentHeight; ++y) {
    for (int x = kAccentLeft; x < kAccentLeft + kAccentWidth; ++x) {
      std::size_t at = (static_cast<std::size_t>(y) * kSide + static_cast<std::size_t>(x)) * 4;
      icon->pixels[at] = accent.r;
      icon->pixels[at + 1] = accent.g;
      icon->pixels[at + 2] = accent.b;
      icon->pixels[at + 3] = 255;
    }
  }
  auto png = kestro::encode_png(*icon);
  if (!png) {
    std::fprintf(stderr, "%s\n", png.error().c_str());
    return false;
  }
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(png.value().data()),
            static_cast<std::streamsize>(png.value().size()));
  std::printf("%s: %zu bytes\n", path.c_str(), png.value().size());
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  bool ok = write_image(dir + "/busy.png", Rgb{0xE3, 0xB2, 0x56}) &&
            write_image(dir + "/recording.png", Rgb{0xF0, 0x7A, 0x6E});
  return ok ? 0 : 1;
}
