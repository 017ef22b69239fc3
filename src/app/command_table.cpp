#include "app/command_table.hpp"

#include <array>

namespace kestro {
namespace {

constexpr std::array<std::string_view, kCommandCount> kNames = {
    "is_own_window",
    "capture_foreground_hwnd",
    "set_tray_state",
    "hide_main_window",
    "write_clipboard_text",
    "capture_selected_text_from_app",
    "write_and_paste_to_app",
    "detect_terminal_target",
    "undo_last_replace",
    "protect_secret",
    "unprotect_secret",
    "update_native_shortcuts",
    "set_shortcuts_suspended",
    "show_overlay_window",
    "update_overlay_phase",
    "hide_overlay_window",
    "show_review_window",
    "present_review_window",
    "close_review_window",
};

std::optional<CommandId> first_of(std::string_view name, std::initializer_list<CommandId> ids) {
  for (CommandId id : ids) {
    if (name == kNames[static_cast<std::size_t>(id)]) return id;
  }
  return std::nullopt;
}

}  // namespace

std::string_view command_name(CommandId id) { return kNames[static_cast<std::size_t>(id)]; }

std::optional<CommandId> match_command(std::string_view name) {
  using C = CommandId;
  switch (name.size()) {
    case 13:
      return first_of(name, {C::IsOwnWindow});
    case 14:
      return first_of(name, {C::SetTrayState, C::ProtectSecret});
    case 16:
      return first_of(name, {C::HideMainWindow, C::UnprotectSecret});
    case 17:
      return first_of(name, {C::UndoLastReplace});
    case 18:
      return first_of(name, {C::ShowReviewWindow});
    case 19:
      return first_of(name, {C::ShowOverlayWindow, C::HideOverlayWindow, C::CloseReviewWindow});
    case 20:
      return first_of(name, {C::WriteClipboardText, C::UpdateOverlayPhase});
    case 21:
      return first_of(name, {C::PresentReviewWindow});
    case 22:
      return first_of(name, {C::WriteAndPasteToApp, C::DetectTerminalTarget});
    case 23:
      return first_of(name,
                      {C::CaptureForegroundHwnd, C::UpdateNativeShortcuts, C::SetShortcutsSuspended});
    case 30:
      return first_of(name, {C::CaptureSelectedTextFromApp});
    default:
      return std::nullopt;
  }
}

}  // namespace kestro
