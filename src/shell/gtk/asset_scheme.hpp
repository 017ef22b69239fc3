#pragma once
// Serves the embedded pages to the web views under our own scheme. The origin keys the pages'
// shared local storage, so the scheme and host must never change.

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/embedded_assets.hpp"

namespace kestro {

inline constexpr const char* kPageScheme = "kestro";
inline constexpr const char* kPageOrigin = "kestro://localhost";

// The picture of the screen under a transparent window, for its own page only: the image file
// its query asks for, or empty when there is none or `asking` is not that window's view.
using ScreenBackdropImages = std::function<std::vector<std::uint8_t>(
    std::string_view label, std::string_view query, WebKitWebView* asking)>;

// Registers the scheme on the context, secure and CORS-enabled, served from the table; under
// screen_backdrop_path, the pictures of `backdrops`.
void register_asset_scheme(WebKitWebContext* context, const EmbeddedAssetTable& table,
                           ScreenBackdropImages backdrops);

// The path, under the pages' own origin, of the screen picture of the window `label`.
std::string screen_backdrop_path(std::string_view label);

// The URL of a page path of a window definition ("index.html").
std::string page_url(std::string_view page);

// True for URLs of our own pages.
bool is_own_page_url(std::string_view url);

}  // namespace kestro
