#pragma once
// The answer of an operation that a service does not offer (yet): a clear error text.

#include <string>
#include <string_view>

namespace kestro {

// "operation http.fetch is not available yet"
std::string not_available_text(std::string_view operation);

}  // namespace kestro
