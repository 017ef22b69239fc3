#pragma once
// The arguments of each command, read from the page's JSON by the command table's types, in the
// table's order: the first argument that cannot be read is the error, and the rest are not read.

#include <cstdint>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "core/result.hpp"

namespace kestro {

struct IsOwnWindowArgs {
  std::int64_t hwnd_val;
};
struct SetTrayStateArgs {
  std::string state;
};
struct WriteClipboardTextArgs {
  std::string text;
};
struct CaptureSelectedTextArgs {
  bool select_all_if_empty;
};
struct WriteAndPasteArgs {
  std::int64_t target_hwnd;
  std::string text;
  std::optional<std::string> paste_combo;
  std::optional<std::string> undo_original;
  std::optional<std::string> undo_mode;
  bool erase_in_terminal;
  bool select_all_first;
};
struct DetectTerminalTargetArgs {
  std::int64_t target_hwnd;
};
struct UndoLastReplaceArgs {
  std::optional<std::uint64_t> expiry_minutes;
};
struct ProtectSecretArgs {
  std::string plaintext;
};
struct UnprotectSecretArgs {
  std::string hex;
};
struct UpdateNativeShortcutsArgs {
  std::string translate_shortcut;
  std::string popup_shortcut;
  std::optional<std::string> refine_shortcut;
  std::optional<std::string> voice_shortcut;
  std::optional<std::string> undo_shortcut;
};
struct SetShortcutsSuspendedArgs {
  bool suspended;
};
struct ShowOverlayWindowArgs {
  std::optional<std::string> mode;
};
struct UpdateOverlayPhaseArgs {
  std::string phase;
};
struct HideOverlayWindowArgs {
  std::optional<std::string> status;
  std::optional<std::string> label;
};
struct ShowReviewWindowArgs {
  std::string source;
  std::string result;
  std::string mode;
  std::int64_t target_hwnd;
  std::uint64_t elapsed_ms;
  bool streaming;
};
struct PresentReviewWindowArgs {
  double content_height;
};
struct CloseReviewWindowArgs {
  std::optional<std::int64_t> restore_hwnd;
};

Result<IsOwnWindowArgs> read_is_own_window_args(const Json& args);
Result<SetTrayStateArgs> read_set_tray_state_args(const Json& args);
Result<WriteClipboardTextArgs> read_write_clipboard_text_args(const Json& args);
Result<CaptureSelectedTextArgs> read_capture_selected_text_args(const Json& args);
Result<WriteAndPasteArgs> read_write_and_paste_args(const Json& args);
Result<DetectTerminalTargetArgs> read_detect_terminal_target_args(const Json& args);
Result<UndoLastReplaceArgs> read_undo_last_replace_args(const Json& args);
Result<ProtectSecretArgs> read_protect_secret_args(const Json& args);
Result<UnprotectSecretArgs> read_unprotect_secret_args(const Json& args);
Result<UpdateNativeShortcutsArgs> read_update_native_shortcuts_args(const Json& args);
Result<SetShortcutsSuspendedArgs> read_set_shortcuts_suspended_args(const Json& args);
Result<ShowOverlayWindowArgs> read_show_overlay_window_args(const Json& args);
Result<UpdateOverlayPhaseArgs> read_update_overlay_phase_args(const Json& args);
Result<HideOverlayWindowArgs> read_hide_overlay_window_args(const Json& args);
Result<ShowReviewWindowArgs> read_show_review_window_args(const Json& args);
Result<PresentReviewWindowArgs> read_present_review_window_args(const Json& args);
Result<CloseReviewWindowArgs> read_close_review_window_args(const Json& args);

}  // namespace kestro
