#pragma once
// The one web context of all pages, with their stored data under the user's data folder, and
// the settings every page view gets.

#include <webkit2/webkit2.h>

#include "shell/embedded_assets.hpp"

namespace kestro {

// Serves the pages from the asset table under the program's own scheme. The caller owns it.
WebKitWebContext* make_web_context(const EmbeddedAssetTable& assets);

// A new reference, for one view.
WebKitSettings* make_page_settings();

}  // namespace kestro
