#include "commands/window_events.hpp"

#include "commands/main_window.hpp"

namespace kestro {

void handle_window_event(AppHandle& app, ShellWindow& window, WindowEvent& event) {
  if (event.kind == WindowEventKind::CloseRequested && window.label() == "main") {
    // The program lives in the tray: the main window is never closed, only quitting ends it.
    if (ShellWindow* main = app.find_window("main")) (void)hide_window_to_tray(*main);
    event.veto_close();
  }
}

}  // namespace kestro
