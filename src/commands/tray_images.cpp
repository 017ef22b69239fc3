#include "commands/tray_images.hpp"

namespace kestro {

// The tray arrives together with its images; until then no state image can be shown.
Result<RgbaImage> decode_tray_image(TrayImage /*which*/) {
  return make_error("tray state images are not available yet");
}

}  // namespace kestro
