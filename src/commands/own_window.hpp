#pragma once

#include "platform/desktop.hpp"

namespace kestro {

// Whether a window belongs to this process; false for 0 and for windows that no longer exist.
bool is_own_window(Desktop& desktop, WindowHandle window);

// The window in front right now, 0 when there is none.
WindowHandle capture_foreground_hwnd(Desktop& desktop);

}  // namespace kestro
