#pragma once
// Copies the selection out of the window in front through the clipboard, and, when asked, falls
// back to selecting the whole field of an ordinary application.

#include <cstdint>
#include <string>
#include <string_view>

#include "commands/page_command.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "platform/desktop.hpp"
#include "shell/shell.hpp"

namespace kestro {

inline constexpr std::string_view kNoSelectionError =
    "No text selected/highlighted in target app! Highlight text first, then press hotkey.";
// No window holds the keyboard focus: in a Wayland session, a Wayland window is in front.
inline constexpr std::string_view kNoReachableWindowError =
    "No window that Kestro can reach has the keyboard focus — in a Wayland session Kestro works "
    "only in X11 (XWayland) applications. Nothing was copied or pasted.";
// Another program holds the keyboard (an open menu, a screen locker): the copy keys would go to it.
inline constexpr std::string_view kCaptureKeyboardHeldError =
    "Another program holds the keyboard focus (an open menu or a screen lock) — close it, then "
    "press the hotkey again. Nothing was copied or pasted.";
inline constexpr std::size_t kWholeFieldLimit = 4000;
std::string whole_field_too_long_error();

inline constexpr std::uint32_t kPlainCaptureAttempts = 24;
inline constexpr std::uint32_t kFallbackCaptureAttempts = 10;

// The copied text exactly as read (not trimmed), or the no-selection error; where keys would
// reach no window, that error at once, with the clipboard left as it was.
Result<std::string> capture_selection(AppHandle& app, std::uint32_t attempts);

// {"text": trimmed text, "selectedAll": whether the whole field had to be selected}.
Result<Json> capture_selected_text_from_app(AppHandle& app, bool select_all_if_empty);

// "capture_selected_text_from_app" {selectAllIfEmpty}.
struct CaptureSelectedTextArgs {
  bool select_all_if_empty;
};
extern const PageCommand kCaptureSelectedTextFromAppCommand;

}  // namespace kestro
