#pragma once

#include "shell/shell.hpp"

namespace kestro {

// The app-wide window-event handler: closing the main window hides it to the tray.
void handle_window_event(AppHandle& app, ShellWindow& window, WindowEvent& event);

}  // namespace kestro
