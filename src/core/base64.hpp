#pragma once
// Standard Base64 (RFC 4648, with "=" padding): how bytes travel inside the pages' JSON calls.

#include <optional>
#include <string>
#include <string_view>

namespace kestro {

std::string base64_encode(std::string_view bytes);

// Nothing when the text is not padded standard Base64 (white space included).
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace kestro
