#pragma once
// The shell's own services that need no registration: program information, events and windows.

#include <memory>
#include <string>

#include "shell/event_hub.hpp"
#include "shell/services/page_windows.hpp"
#include "shell/shell.hpp"

namespace kestro {

// Application-event listeners are kept in the hub under the page that registered them.
std::unique_ptr<ShellService> make_app_info_service(std::string shell_version, EventHub& hub);
std::unique_ptr<ShellService> make_event_service(EventHub& hub);

// Window and monitor queries for the pages and the changes they may make: the background colour
// and the shell's own maximize toggle of the calling window.
std::unique_ptr<ShellService> make_window_service(std::shared_ptr<PageWindows> windows);

}  // namespace kestro
