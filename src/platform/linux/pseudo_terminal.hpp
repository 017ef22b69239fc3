#pragma once

#include <string_view>

#include "platform/desktop.hpp"

namespace kestro {

// Whether a file descriptor's link target in /proc names the master side of a pseudo-terminal.
bool is_pseudo_terminal_master(std::string_view link_target);

// Whether the process holds the master side of a pseudo-terminal, which is what a terminal
// emulator does for the shell it runs. False when its descriptors cannot be read (a process of
// another user, or one that has ended).
bool linux_process_holds_pseudo_terminal(ProcessId process);

}  // namespace kestro
