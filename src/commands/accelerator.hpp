#pragma once
// The accelerator grammar: modifier and key names joined by "+", such as "Ctrl+Alt+1". Tokens
// are trimmed and lower-cased; the key is whatever the last piece leaves set.

#include <cstdint>
#include <optional>
#include <string_view>

#include "shell/global_shortcuts.hpp"

namespace kestro {

// Modifier bit of a token ("ctrl", "control", "alt", "shift", "win", "cmd", "meta", "super").
std::optional<std::uint32_t> accelerator_modifier(std::string_view token);

// Key code of a token (the global-shortcut service's numbering of physical keys).
std::optional<std::uint8_t> accelerator_key(std::string_view token);

// The combination a text names; none when the text leaves no key set.
std::optional<ArmedHotkey> parse_accelerator(std::string_view text);

}  // namespace kestro
