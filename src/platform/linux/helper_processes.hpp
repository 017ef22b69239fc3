#pragma once

#include <string_view>

#include "platform/desktop.hpp"

namespace kestro {

// The parent's process id in the text of /proc/PID/stat; 0 when the text is not such a line.
ProcessId parent_in_proc_stat(std::string_view stat);

// Whether the process has a child started from its own executable: a multi-process browser's
// page and zygote processes, an Electron app's renderers. False when /proc cannot tell.
bool linux_process_runs_helpers(ProcessId process);

}  // namespace kestro
