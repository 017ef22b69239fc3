#pragma once
// The text of a failed system call: what was tried, then what errno says went wrong.

#include <string>

namespace kestro {

// "what: <strerror(errno)>"; read errno before any other call can change it.
std::string errno_text(const std::string& what);

}  // namespace kestro
