#pragma once
// Reading window properties that hold 32-bit items, shared by the window and monitor readers.
// The caller holds the lock of the connection and sets any error trap it needs.

#include <X11/Xlib.h>

#include <vector>

namespace kestro::x11 {

// Up to max_items of a property's items as 32-bit values (Xlib hands them over as longs); empty
// when the property is absent or of another format.
std::vector<unsigned long> read_longs(Display* display, Window window, Atom property, Atom type,
                                      long max_items);

}  // namespace kestro::x11
