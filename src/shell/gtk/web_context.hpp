#pragma once
// The one web context of all pages, with their stored data under the user's data folder, and
// the settings every page view gets.

#include <webkit2/webkit2.h>

#include "shell/embedded_assets.hpp"
#include "shell/gtk/asset_scheme.hpp"

namespace kestro {

// Serves the pages from the asset table under the program's own scheme, and the transparent
// windows' screen pictures to their own pages. The caller owns it.
WebKitWebContext* make_web_context(const EmbeddedAssetTable& assets,
                                   ScreenBackdropImages backdrops);

// A new reference, for one view.
WebKitSettings* make_page_settings();

}  // namespace kestro
