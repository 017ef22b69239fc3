#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "shell/gtk/gtk_window.hpp"

namespace kestro {

// Web-view queries for the pages: which web views there are, where each sits in its window and
// how large it is. Each window holds one web view, named by the window's label.
std::unique_ptr<ShellService> make_webview_service(
    std::function<GtkShellWindow*(std::string_view label)> find,
    std::function<std::vector<GtkShellWindow*>()> all);

// What internal_toggle_devtools answers: the inspector is never opened for a page.
inline constexpr std::string_view kNoDeveloperTools =
    "the developer tools are not available in this program";

}  // namespace kestro
