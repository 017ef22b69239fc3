#include "shell/services/pending_service.hpp"

namespace kestro {

std::string not_available_text(std::string_view operation) {
  return "operation " + std::string(operation) + " is not available yet";
}

}  // namespace kestro
