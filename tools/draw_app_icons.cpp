// Writes the program's icon as PNG files for the desktop's icon theme, one per size, named
// <dir>/<size>x<size>/apps/kestro.png. The build runs it; `cmake --install` installs the result.
//
//   kestro_draw_app_icons <dir> 48 128 256

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "manifest/manifest.hpp"
#include "shell/png_image.hpp"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <dir> <size>...\n", argv[0]);
    return 2;
  }
  const std::filesystem::path root = argv[1];
  for (int i = 2; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    auto icon = kestro::default_app_icon(size);
    if (!icon) {
      std::fprintf(stderr, "cannot draw the icon at %s pixels\n", argv[i]);
      return 1;
    }
    auto png = kestro::encode_png(*icon);
    if (!png) {
      std::fprintf(stderr, "cannot encode the icon: %s\n", png.error().c_str());
      return 1;
    }
    const std::filesystem::path dir =
        root / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
    std::filesystem::create_directories(dir);
    std::ofstream out(dir / "kestro.png", std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.value().data()),
              static_cast<std::streamsize>(png.value().size()));
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", (dir / "kestro.png").c_str());
      return 1;
    }
  }
  return 0;
}
