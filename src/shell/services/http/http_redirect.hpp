#pragma once
// What a request becomes when the server redirects it. The client follows redirects itself
// (rather than letting libcurl do it) so that nothing the page attached for one server reaches
// another: on a redirect to another origin only the headers that describe the content survive,
// so a page's own credential headers (x-api-key and the like) are dropped along with
// Authorization and Cookie. URLs that carry credentials (user:pass@) are refused everywhere.

#include <string>
#include <string_view>

#include "core/result.hpp"
#include "shell/services/http/http_request.hpp"

namespace kestro {

// The parts of an http or https URL that make its origin, as libcurl reads it.
struct UrlOrigin {
  std::string scheme;
  std::string host;  // lower case
  long port = 0;     // the scheme's default when the URL names none
  bool operator==(const UrlOrigin&) const = default;
};

// The text that refuses a URL with credentials (it never echoes the URL, which holds them).
inline constexpr std::string_view kCredentialsInUrl =
    "a URL may not carry credentials (user:password@); send them in a header";

// True when libcurl would take a user name or password from the URL.
bool url_has_credentials(std::string_view url);

// Refuses anything but an http or https URL without user name or password.
Result<UrlOrigin> http_url_origin(std::string_view url);

// The statuses the client follows (with a Location header).
bool is_followed_redirect(long status);

// The request to send to `next_url` after a redirect with `status` from `from_url`: 303 (and 301
// or 302 after a POST) turn it into a GET without a body and without its body's headers; a
// redirect to another origin keeps only the content headers. Fails when `next_url` is not an
// http or https URL or carries credentials.
Result<HttpRequest> redirected_request(const HttpRequest& request, long status,
                                       std::string_view from_url, std::string next_url);

}  // namespace kestro
