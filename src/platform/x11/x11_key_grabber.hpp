#pragma once
// System-wide hotkeys on X11: a passive key grab on the root window for each combination, on a
// connection of our own read by a thread of our own, so presses arrive while the UI thread is
// busy running a command.

#include <cstdint>
#include <memory>

#include <X11/X.h>

#include "shell/services/global_shortcut_service.hpp"

namespace kestro {

std::unique_ptr<KeyGrabber> make_x11_key_grabber();

// The keysym of the physical key behind a key code of the accelerator table; NoSymbol for codes
// the table does not use.
unsigned long keysym_for_key_code(std::uint8_t key_code);

}  // namespace kestro
