#pragma once
// One request of the pages' HTTP client as the page describes it, checked before anything is
// sent: a method token, header names and values that cannot smuggle extra lines, and a body of
// text, bytes or form parts.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"

namespace kestro {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// One part of a multipart form. A part with a file name is sent as a file.
struct HttpFormPart {
  std::string name;
  std::string data;
  std::string filename;      // empty: a plain field
  std::string content_type;  // empty: none given
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;
  // No body, the bytes of one, or the parts of a multipart form.
  std::variant<std::monostate, std::string, std::vector<HttpFormPart>> body;
  // Set by the back end's own requests only; a page cannot ask for any of them.
  bool https_only = false;  // also after redirects
  long stall_seconds = 0;   // 0: no limit
  // The whole request, redirects included, ends within this many seconds; 0: no limit. A server
  // that trickles a byte now and then is never silent long enough for the stall limit.
  long deadline_seconds = 0;
  // A response body larger than this ends the request with an error, and nothing more of it is
  // read; 0: no limit.
  std::uint64_t max_body_bytes = 0;
};

// Reads the arguments of http.fetch:
//   {"url", "method"?, "headers"?: [[name, value], ...],
//    "body"?: null | {"text": s} | {"base64": s} | {"form": [{"name", "value"} |
//             {"name", "base64", "filename"?, "contentType"?}, ...]}}
Result<HttpRequest> read_http_request(const Json& args);

// True when the name is an HTTP token (RFC 9110): what a method or a header name may be.
bool is_http_token(std::string_view text);

// Header values may hold anything but line breaks and NUL, which would start a new header line.
bool is_safe_header_value(std::string_view text);

}  // namespace kestro
