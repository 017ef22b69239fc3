#pragma once
// A listening Unix stream socket at a path: non-blocking, closed on exec, replacing whatever
// socket a process before us left at that path.

#include <optional>
#include <string>

#include <sys/types.h>

#include "core/result.hpp"

namespace kestro {

// The listening descriptor, or why there is none ("cannot listen on <path>: ..."). With a mode,
// the socket file gets it before anyone may connect.
Result<int> listen_on_unix_socket(const std::string& socket_path,
                                  std::optional<mode_t> mode = std::nullopt);

}  // namespace kestro
