#pragma once

#include "platform/desktop.hpp"

namespace kestro {

// Gives the keyboard focus back to the window the text came from; 0 and windows that no longer
// exist are ignored.
void restore_focus(Desktop& desktop, WindowHandle window);

}  // namespace kestro
