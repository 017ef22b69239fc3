#pragma once

#include "commands/review_popup.hpp"
#include "shell/shell.hpp"

namespace kestro {

// The app-wide window-event handler: a close request of a window hides it instead (the main
// window to the tray), and the armed review popup's loss of focus dismisses it.
void handle_window_event(AppHandle& app, ShellWindow& window, WindowEvent& event);
void handle_window_event(ReviewState& review, AppHandle& app, ShellWindow& window,
                         WindowEvent& event);

}  // namespace kestro
