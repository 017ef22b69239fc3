#include "commands/restore_focus.hpp"

namespace kestro {

void restore_focus(Desktop& desktop, WindowHandle window) {
  if (window == 0) return;
  desktop.activate_window(window);
}

}  // namespace kestro
