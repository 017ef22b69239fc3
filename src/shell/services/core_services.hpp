#pragma once
// The shell's own services that need no registration: program information and events.

#include <memory>

#include "shell/event_hub.hpp"
#include "shell/shell.hpp"

namespace kestro {

std::unique_ptr<ShellService> make_app_info_service(std::string shell_version);
std::unique_ptr<ShellService> make_event_service(EventHub& hub);

}  // namespace kestro
