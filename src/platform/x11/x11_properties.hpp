#pragma once
// Reading window properties, shared by the window, monitor and Tk registry readers. The caller
// holds the lock of the connection and sets any error trap it needs.

#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace kestro::x11 {

// Up to max_items of a property's items as 32-bit values (Xlib hands them over as longs); empty
// when the property is absent or of another format.
std::vector<unsigned long> read_longs(Display* display, Window window, Atom property, Atom type,
                                      long max_items);

// Up to max_longs 32-bit units of a property's 8-bit items, as they are; empty when the property
// is absent or of another format.
std::string read_bytes(Display* display, Window window, Atom property, Atom type, long max_longs);

}  // namespace kestro::x11
