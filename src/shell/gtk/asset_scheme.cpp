#include "shell/gtk/asset_scheme.hpp"

#include <libsoup/soup.h>

#include <vector>

#include "shell/gtk/test_control/test_control.hpp"

namespace kestro {
namespace {

void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  const auto* table = static_cast<const EmbeddedAssetTable*>(data);
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";

  note_asset_served(path);
  auto bytes = table->read(path);
  if (!bytes) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", path.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }

  auto size = static_cast<gint64>(bytes->size());
  auto* owned = new std::vector<std::uint8_t>(std::move(*bytes));
  GBytes* body = g_bytes_new_with_free_func(
      owned->data(), owned->size(),
      [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  g_bytes_unref(body);

  std::string type(content_type_for(path));
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  // fetch() reads the type from the headers, not from the response's content type.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", type.c_str());
  soup_message_headers_replace(headers, "Access-Control-Allow-Origin", kPageOrigin);
  soup_message_headers_replace(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const EmbeddedAssetTable& table) {
  webkit_web_context_register_uri_scheme(context, kPageScheme, serve_asset,
                                         const_cast<EmbeddedAssetTable*>(&table), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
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
