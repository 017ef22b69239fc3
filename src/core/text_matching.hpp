#pragma once
// Text helpers for comparing names and tokens that users and other programs write freely.

#include <string>
#include <string_view>

namespace kestro {

// Whether the code point has the Unicode White_Space property.
bool is_unicode_white_space(char32_t c);

// The text with Unicode white space removed from both ends; invalid UTF-8 is kept as it is.
std::string_view trim_unicode_white_space(std::string_view utf8);

// Unicode lower-casing as far as it decides a comparison with ASCII text: ASCII capitals, the
// Kelvin sign (lower-cased to "k") and the dotted capital I (to "i" and a combining dot) are
// lowered; every other character stays, and bytes that are not UTF-8 become U+FFFD.
std::string lowercase_for_matching(std::string_view utf8);

}  // namespace kestro
