#pragma once
// System-wide hotkeys on X11: a passive key grab on the root window for each combination, on a
// connection of our own read by a thread of our own, so presses arrive while the UI thread is
// busy running a command.

#include <cstdint>
#include <memory>
#include <string_view>

#include <X11/X.h>

#include "platform/key_grabber.hpp"

namespace kestro {

std::unique_ptr<KeyGrabber> make_x11_key_grabber();

// The XKB name of the key position behind a key code of the accelerator table ("AB01" for KeyZ);
// empty for codes the table does not use. A position keeps its name, and its X key code, whatever
// layout the user switches to, while the letters and punctuation printed on it move.
std::string_view xkb_key_name_for_key_code(std::uint8_t key_code);

// The keysym the key at that position carries on a US layout; NoSymbol for codes the table does
// not use. Only for a server without XKB key names.
unsigned long keysym_for_key_code(std::uint8_t key_code);

}  // namespace kestro
