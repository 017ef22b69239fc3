#pragma once
// The process's limit on open descriptors. Many systems start programs with a soft limit of
// 1024 and a far higher hard one; the web views, the page HTTP client and the X connections
// all take descriptors, so the program raises its soft limit to the hard one at start. Nothing
// here uses select(), which could not handle descriptors past 1024.

#include <cstdint>

namespace kestro {

// Raises the soft limit to the hard one; answers the soft limit in force afterwards.
std::uint64_t raise_open_files_limit();

}  // namespace kestro
