#pragma once
// The page services the shell hosts beside the registered ones: program information, events,
// windows, resources, paths, web views, images, menus and tray icons.

#include <memory>
#include <vector>

#include "shell/gtk/gtk_service_host.hpp"

namespace kestro {

std::vector<std::unique_ptr<ShellService>> compose_shell_services(GtkServiceHost& host);

}  // namespace kestro
