#pragma once
// The page windows of this shell, as the window and web-view services read them: GTK toplevels
// and their web views, with the monitors of their display.

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "shell/gtk/gtk_window.hpp"
#include "shell/services/page_windows.hpp"

namespace kestro {

std::shared_ptr<PageWindows> make_gtk_page_windows(
    std::function<GtkShellWindow*(std::string_view label)> find,
    std::function<std::vector<GtkShellWindow*>()> all);

}  // namespace kestro
