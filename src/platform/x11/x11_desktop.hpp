#pragma once
// The Desktop port over X11. It keeps an X connection of its own, so nothing it does depends on
// the GTK main loop, and traps every X error that a call on a foreign window can raise.

#include <memory>
#include <string>

#include "core/result.hpp"
#include "platform/desktop.hpp"

namespace kestro {

// Lets several threads share Xlib connections; must run before any other Xlib call.
void prepare_x11_threads();

// Opens the display named by $DISPLAY.
Result<std::unique_ptr<Desktop>> make_x11_desktop();

}  // namespace kestro
