#pragma once
// What carries the pages' HTTP requests over the network. The real one is libcurl on a worker
// thread of its own; tests and the fuzzer put a scripted one in its place.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "shell/services/http/http_request.hpp"

namespace kestro {

struct HttpResponseHead {
  long status = 0;
  std::string status_text;
  std::string url;  // after redirects
  HttpHeaders headers;
};

// Called on the transport's own thread, one request at a time, in this order: on_head once
// (unless the request fails first), on_body for each piece, then on_end exactly once.
struct HttpCallbacks {
  std::function<void(HttpResponseHead head)> on_head;
  // Answers false to refuse the piece for now: the transfer pauses and the same bytes come again
  // after resume().
  std::function<bool(std::string_view piece)> on_body;
  std::function<void(Result<void> outcome)> on_end;
};

class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  virtual void start(std::uint64_t id, HttpRequest request, HttpCallbacks callbacks) = 0;
  // Stops the transfer and closes its connection; no callback of it runs after the transport
  // has handled the cancellation (on_end is not called for it).
  virtual void cancel(std::uint64_t id) = 0;
  // Continues a transfer paused by a refused piece.
  virtual void resume(std::uint64_t id) = 0;
  // Loads, in the background, what the first request would otherwise wait for.
  virtual void prepare() {}
};

// How many idle connections the transport keeps for reuse, and how long it keeps them once no
// request runs.
struct CurlTransportOptions {
  long max_cached_connections = 8;
  std::chrono::milliseconds close_idle_after{60'000};
};

std::unique_ptr<HttpTransport> make_curl_transport(CurlTransportOptions options = {});

}  // namespace kestro
