#pragma once
// Tk applications on X11. Each Tk interpreter lists itself on the root window, in the
// "InterpRegistry" property that Tk's send command reads, as "<its communication window's id in
// hex> <application name>" entries, each ended by a NUL. The caller holds the lock of the
// connection.

#include <X11/Xlib.h>

#include <string_view>
#include <vector>

namespace kestro::x11 {

// The communication windows the registry names; an entry that names none is skipped.
std::vector<Window> tk_communication_windows(std::string_view registry);

// Whether the window was made by the X client of a registered Tk interpreter: every window an X
// client makes shares the client's part of its id (the bits outside the server's resource mask).
// `registry`: the atom "InterpRegistry", interned once by the caller.
bool made_by_tk_application(Display* display, Atom registry, Window window);

}  // namespace kestro::x11
