#include "shell/services/pending_service.hpp"

#include "shell/services/services.hpp"

namespace kestro {

std::string not_available_text(std::string_view operation) {
  return "operation " + std::string(operation) + " is not available yet";
}

void PendingService::call(PageCall& call, const UrlScope& /*scope*/) {
  call.reply.fail(not_available_text(call.name));
}

}  // namespace kestro
