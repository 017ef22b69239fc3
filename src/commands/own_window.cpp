#include "commands/own_window.hpp"

namespace kestro {

bool is_own_window(Desktop& desktop, WindowHandle window) {
  if (window == 0) return false;
  ProcessId owner = desktop.window_thread_process(window);
  if (owner == 0) return false;
  return owner == desktop.current_process_id();
}

WindowHandle capture_foreground_hwnd(Desktop& desktop) { return desktop.foreground_window(); }

}  // namespace kestro
