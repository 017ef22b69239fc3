#include "manifest/manifest.hpp"

namespace kestro {

ProgramInfo program_info() {
  return ProgramInfo{
      .name = "Kestro",
      .version = "0.3.1",
      .authors = "Kestro",
      .description = "Kestro — instant AI translate/refine hotkey utility for Linux",
      .package_name = "kestro",
  };
}

}  // namespace kestro
