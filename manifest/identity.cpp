#include "manifest/manifest.hpp"

// The update test builds a second program from this file with a newer version; every other build
// takes the version below.
#ifndef KESTRO_VERSION_TEXT
#define KESTRO_VERSION_TEXT "0.3.1"
#endif

namespace kestro {

Identity app_identity() {
  return Identity{
      .product_name = "Kestro",
      .version = KESTRO_VERSION_TEXT,
      .identifier = "id.kestro.desktop",
  };
}

}  // namespace kestro
