#pragma once
// The running instance's end of the hand-over socket: a Unix stream socket on which a later
// launch of the same user sends one line and gets "ok" back. It runs on a thread of its own and
// holds up against peers that misbehave: a line is bounded while it is read (not after), a peer
// that is idle or slow is dropped at its deadline, only a few peers are served at once, and when
// the process is out of descriptors the listener stops accepting for a while instead of trying
// again at once.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/result.hpp"

namespace kestro {

struct HandOverListenerLimits {
  std::size_t max_line_bytes = 1024 * 1024;
  // From the connection on: the whole line must have arrived by then.
  std::chrono::milliseconds peer_deadline{5000};
  std::size_t max_peers = 8;
  // The first pause after the process ran out of descriptors; it doubles up to the longest.
  std::chrono::milliseconds accept_pause{100};
  std::chrono::milliseconds longest_accept_pause{3200};
};

class HandOverListener {
 public:
  // Takes one line (without its newline) on the listener's thread; answers true when the line
  // was taken, which the peer is told.
  using LineHandler = std::function<bool(std::string line)>;

  // Listens on the path (an old socket file there is replaced); the socket gets mode 0600.
  static Result<std::unique_ptr<HandOverListener>> listen(const std::string& socket_path,
                                                          LineHandler handler,
                                                          HandOverListenerLimits limits = {});

  virtual ~HandOverListener() = default;

  // How often the listener's thread has woken up so far: a diagnostic that shows it sleeps
  // while there is nothing it can do.
  virtual std::uint64_t wakeups() const = 0;
};

}  // namespace kestro
