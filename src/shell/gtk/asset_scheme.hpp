#pragma once
// Serves the embedded pages to the web views under our own scheme. The origin keys the pages'
// shared local storage, so the scheme and host must never change.

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "shell/embedded_assets.hpp"

namespace kestro {

inline constexpr const char* kPageScheme = "kestro";
inline constexpr const char* kPageOrigin = "kestro://localhost";

// Registers the scheme on the context, secure and CORS-enabled, served from the table.
void register_asset_scheme(WebKitWebContext* context, const EmbeddedAssetTable& table);

// The URL of a page path of a window definition ("index.html").
std::string page_url(std::string_view page);

// True for URLs of our own pages.
bool is_own_page_url(std::string_view url);

}  // namespace kestro
