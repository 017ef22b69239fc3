#include "manifest/manifest.hpp"

namespace kestro {

Identity app_identity() {
  return Identity{
      .product_name = "Kestro",
      .version = "0.3.1",
      .identifier = "id.kestro.desktop",
  };
}

}  // namespace kestro
