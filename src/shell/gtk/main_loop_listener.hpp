#pragma once
// Accepts connections on a Unix socket from the GTK main loop. When the process is out of
// descriptors, accepting fails while the connection stays queued; rather than trying again at
// once (and spinning), the listener stops watching the socket for a pause that doubles up to a
// few seconds, and goes on when it ends.

#include <gio/gio.h>

#include <functional>
#include <string>

#include "core/result.hpp"

namespace kestro {

// Gets each accepted connection on the main loop; the handler takes its own reference.
using ConnectionHandler = std::function<void(GSocketConnection* connection)>;

// Listens on the path (an old socket file there is replaced) for the life of the process.
Result<void> listen_on_main_loop(const std::string& socket_path, ConnectionHandler handler);

}  // namespace kestro
