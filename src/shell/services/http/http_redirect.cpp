#include "shell/services/http/http_redirect.hpp"

#include "core/ascii_case.hpp"
#include "shell/services/http/curl_library.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <optional>

namespace kestro {
namespace {

// Headers that say what the body is or which answers are welcome; nothing that identifies the
// caller to the server.
bool is_content_header(std::string_view name) {
  static constexpr std::array<std::string_view, 5> kKept = {
      "accept", "accept-encoding", "accept-language", "content-language", "content-type"};
  return std::find(kKept.begin(), kKept.end(), ascii_lower(name)) != kKept.end();
}

bool describes_body(std::string_view name) {
  return ascii_lower(name).starts_with("content-");
}

struct UrlHandle {
  void operator()(CURLU* url) const { curl_library().url_cleanup(url); }
};

std::optional<std::string> url_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_library().url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr)
    return std::nullopt;
  std::string copy(text);
  curl_library().free(text);
  return copy;
}

using ParsedUrl = std::unique_ptr<CURLU, UrlHandle>;

ParsedUrl parse(const std::string& text) {
  // Without libcurl no URL is read, and every check that needs one refuses.
  const CurlLibrary* curl = load_curl_library();
  if (curl == nullptr) return nullptr;
  ParsedUrl parsed(curl->url());
  if (parsed && curl_library().url_set(parsed.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
    parsed.reset();
  }
  return parsed;
}

bool has_credentials(CURLU* url) {
  return url_part(url, CURLUPART_USER).has_value() || url_part(url, CURLUPART_PASSWORD).has_value();
}

}  // namespace

bool url_has_credentials(std::string_view url) {
  ParsedUrl parsed = parse(std::string(url));
  return parsed && has_credentials(parsed.get());
}

// The texts name no part of the URL: it may hold credentials.
Result<UrlOrigin> http_url_origin(std::string_view url) {
  ParsedUrl parsed = parse(std::string(url));
  if (!parsed) return make_error("not a valid URL");
  if (has_credentials(parsed.get())) return make_error(std::string(kCredentialsInUrl));
  auto scheme = url_part(parsed.get(), CURLUPART_SCHEME);
  if (!scheme || (*scheme != "http" && *scheme != "https")) {
    return make_error("not an http or https URL");
  }
  auto host = url_part(parsed.get(), CURLUPART_HOST);
  auto port = url_part(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!host || !port) return make_error("not a valid URL");
  return UrlOrigin{*scheme, ascii_lower(*host), std::strtol(port->c_str(), nullptr, 10)};
}

bool is_followed_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

Result<HttpRequest> redirected_request(const HttpRequest& request, long status,
                                       std::string_view from_url, std::string next_url) {
  auto to = http_url_origin(next_url);
  if (!to) return make_error("redirect refused: " + to.error());
  auto from = http_url_origin(from_url);
  const bool cross_origin = !from || !(from.value() == to.value());

  HttpRequest next;
  next.url = std::move(next_url);
  next.method = request.method;
  next.body = request.body;
  next.https_only = request.https_only;
  next.stall_seconds = request.stall_seconds;
  next.deadline_seconds = request.deadline_seconds;
  next.max_body_bytes = request.max_body_bytes;
  const bool becomes_get = (status == 303 && request.method != "HEAD") ||
                           ((status == 301 || status == 302) && request.method == "POST");
  if (becomes_get) {
    next.method = "GET";
    next.body = std::monostate{};
  }
  for (const auto& [name, value] : request.headers) {
    if (cross_origin && !is_content_header(name)) continue;
    if (becomes_get && describes_body(name)) continue;
    next.headers.emplace_back(name, value);
  }
  return next;
}

}  // namespace kestro
