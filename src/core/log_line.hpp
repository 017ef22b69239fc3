#pragma once
// Diagnostics: one line on standard output per event, "[Kestro <area>] <message>".

#include <string_view>

namespace kestro {

void log_line(std::string_view area, std::string_view message);

}  // namespace kestro
