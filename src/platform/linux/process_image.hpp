#pragma once

#include <string>

#include "platform/desktop.hpp"

namespace kestro {

// The executable of a process from /proc: the target of exe, else the command name (readable
// for other users' processes too); empty when the process is gone.
std::string linux_process_image_path(ProcessId process);

}  // namespace kestro
