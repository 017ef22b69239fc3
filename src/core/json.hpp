#pragma once
// One JSON type for the whole back end, and a parser that refuses input it must not recurse into.

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.hpp"

namespace kestro {

using Json = nlohmann::json;

// Deeper documents than this are refused before parsing: no command takes more than a flat object,
// and a bounded depth keeps a hostile page from exhausting the stack.
inline constexpr std::size_t kMaxJsonDepth = 64;

// Parses text into a value, or answers why it cannot. Never throws.
Result<Json> parse_json(std::string_view text, std::size_t max_depth = kMaxJsonDepth);

// Serialises a value; invalid UTF-8 in strings is replaced rather than thrown on.
std::string dump_json(const Json& value);

}  // namespace kestro
