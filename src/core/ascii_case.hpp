#pragma once
// ASCII case folding, for what is defined to ignore ASCII case only (URL schemes and hosts, HTTP
// header names, file extensions, CSP directives): the same whatever the process locale is, and
// bytes of other letters are left as they are.

#include <string>
#include <string_view>

namespace kestro {

char ascii_lower(char c);
std::string ascii_lower(std::string_view text);
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace kestro
