#include "shell/gtk/asset_scheme.hpp"

#include <libsoup/soup.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "shell/content_policy.hpp"
#include "shell/gtk/test_control/test_control.hpp"

namespace kestro {
namespace {

// SHA-256 digests, in Base64, of the page's inline scripts: the only inline scripts the policy
// lets run are those the page was built with.
std::vector<std::string> inline_script_digests(const std::vector<std::uint8_t>& page) {
  std::vector<std::string> digests;
  std::string_view html(reinterpret_cast<const char*>(page.data()), page.size());
  for (std::string_view script : inline_scripts(html)) {
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(script.data()),
                      static_cast<gssize>(script.size()));
    guint8 digest[32];
    gsize length = sizeof digest;
    g_checksum_get_digest(checksum, digest, &length);
    g_checksum_free(checksum);
    gchar* encoded = g_base64_encode(digest, length);
    digests.emplace_back(encoded);
    g_free(encoded);
  }
  return digests;
}

constexpr std::string_view kScreenBackdropFolder = "/.screen-backdrop/";

struct AssetSources {
  const EmbeddedAssetTable* table;
  ScreenBackdropImages backdrops;
};

void finish_not_found(WebKitURISchemeRequest* request, const std::string& path) {
  GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", path.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

struct Header {
  const char* name;
  std::string value;
};

// Answers the request with `body`. fetch() reads the type from the headers, not from the
// response's content type, so it goes in both.
void finish_with_body(WebKitURISchemeRequest* request, std::vector<std::uint8_t> body,
                      const std::string& type, std::initializer_list<Header> headers) {
  auto size = static_cast<gint64>(body.size());
  auto* owned = new std::vector<std::uint8_t>(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(),
      [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);

  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* http = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(http, "Content-Type", type.c_str());
  for (const Header& header : headers) {
    soup_message_headers_replace(http, header.name, header.value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, http);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// Taken anew for each show of its window: never kept by the engine's caches.
void serve_screen_backdrop(WebKitURISchemeRequest* request, const AssetSources& sources,
                           const std::string& path) {
  const std::string_view label = std::string_view(path).substr(kScreenBackdropFolder.size());
  const std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  const std::size_t mark = uri.find('?');
  const std::string_view query = mark == std::string_view::npos ? "" : uri.substr(mark + 1);
  std::vector<std::uint8_t> image;
  if (sources.backdrops) {
    image = sources.backdrops(label, query, webkit_uri_scheme_request_get_web_view(request));
  }
  if (image.empty()) {
    finish_not_found(request, path);
    return;
  }
  finish_with_body(request, std::move(image), "image/bmp", {{"Cache-Control", "no-store"}});
}

void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  const auto* sources = static_cast<const AssetSources*>(data);
  const EmbeddedAssetTable* table = sources->table;
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  if (path.starts_with(kScreenBackdropFolder)) {
    serve_screen_backdrop(request, *sources, path);
    return;
  }

  note_asset_served(path);
  auto bytes = table->read(path);
  if (!bytes) {
    finish_not_found(request, path);
    return;
  }

  std::string type(content_type_for(path));
  // Every response carries the policy; the one of a page is the one the browser enforces.
  const std::string policy = content_security_policy(
      type.starts_with("text/html") ? inline_script_digests(*bytes) : std::vector<std::string>{});

  finish_with_body(request, std::move(*bytes), type,
                   {{"Access-Control-Allow-Origin", kPageOrigin},
                    {"Cache-Control", "no-cache"},
                    {"Content-Security-Policy", policy}});
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const EmbeddedAssetTable& table,
                           ScreenBackdropImages backdrops) {
  webkit_web_context_register_uri_scheme(
      context, kPageScheme, serve_asset, new AssetSources{&table, std::move(backdrops)},
      [](gpointer sources) { delete static_cast<AssetSources*>(sources); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
}

std::string screen_backdrop_path(std::string_view label) {
  return std::string(kScreenBackdropFolder) + std::string(label);
}

std::string page_url(std::string_view page) {
  std::string url = kPageOrigin;
  if (page.empty() || page.front() != '/') url += '/';
  url += page;
  return url;
}

bool is_own_page_url(std::string_view url) {
  std::string_view origin = kPageOrigin;
  return url.size() >= origin.size() && url.substr(0, origin.size()) == origin &&
         (url.size() == origin.size() || url[origin.size()] == '/');
}

}  // namespace kestro
