#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "shell/gtk/gtk_window.hpp"

namespace kestro {

// Window and monitor queries for the pages and the changes they may make: the background colour
// and the shell's own maximize toggle of the calling window.
std::unique_ptr<ShellService> make_window_service(
    std::function<GtkShellWindow*(std::string_view label)> find,
    std::function<std::vector<GtkShellWindow*>()> all);

}  // namespace kestro
