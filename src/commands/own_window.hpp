#pragma once

#include <cstdint>

#include "commands/page_command.hpp"
#include "platform/desktop.hpp"

namespace kestro {

// Whether a window belongs to this process; false for 0 and for windows that no longer exist.
bool is_own_window(Desktop& desktop, WindowHandle window);

// The window in front right now, 0 when there is none.
WindowHandle capture_foreground_hwnd(Desktop& desktop);

// "is_own_window" {hwndVal}: true or false.
struct IsOwnWindowArgs {
  std::int64_t hwnd_val;
};
extern const PageCommand kIsOwnWindowCommand;
// "capture_foreground_hwnd": the window in front, 0 when there is none.
extern const PageCommand kCaptureForegroundHwndCommand;

}  // namespace kestro
