#include "manifest/manifest.hpp"

namespace kestro {

// Read by the build and packaging scripts only; paths are relative to the manifest directory.
BuildValues build_values() {
  return BuildValues{
      .dev_url = "http://localhost:1420",
      .frontend_dist = "../dist",
      .bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                       "icons/icon.icns", "icons/icon.ico"},
  };
}

}  // namespace kestro
