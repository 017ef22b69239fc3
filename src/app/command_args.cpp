#include "app/command_args.hpp"

#include "core/json_args.hpp"

// Reads one field into `out.member`, or returns the reader's error from the enclosing function.
#define KESTRO_READ(out_member, expr)          \
  do {                                         \
    auto read_ = (expr);                       \
    if (!read_) return std::move(read_).take_error(); \
    out_member = std::move(read_).value();     \
  } while (false)

namespace kestro {

Result<IsOwnWindowArgs> read_is_own_window_args(const Json& args) {
  ArgReader r("is_own_window", args);
  IsOwnWindowArgs out{};
  KESTRO_READ(out.hwnd_val, r.i64("hwndVal"));
  return out;
}

Result<SetTrayStateArgs> read_set_tray_state_args(const Json& args) {
  ArgReader r("set_tray_state", args);
  SetTrayStateArgs out{};
  KESTRO_READ(out.state, r.text("state"));
  return out;
}

Result<WriteClipboardTextArgs> read_write_clipboard_text_args(const Json& args) {
  ArgReader r("write_clipboard_text", args);
  WriteClipboardTextArgs out{};
  KESTRO_READ(out.text, r.text("text"));
  return out;
}

Result<CaptureSelectedTextArgs> read_capture_selected_text_args(const Json& args) {
  ArgReader r("capture_selected_text_from_app", args);
  CaptureSelectedTextArgs out{};
  KESTRO_READ(out.select_all_if_empty, r.flag("selectAllIfEmpty"));
  return out;
}

Result<WriteAndPasteArgs> read_write_and_paste_args(const Json& args) {
  ArgReader r("write_and_paste_to_app", args);
  WriteAndPasteArgs out{};
  KESTRO_READ(out.target_hwnd, r.i64("targetHwnd"));
  KESTRO_READ(out.text, r.text("text"));
  KESTRO_READ(out.paste_combo, r.optional_text("pasteCombo"));
  KESTRO_READ(out.undo_original, r.optional_text("undoOriginal"));
  KESTRO_READ(out.undo_mode, r.optional_text("undoMode"));
  KESTRO_READ(out.erase_in_terminal, r.flag("eraseInTerminal"));
  KESTRO_READ(out.select_all_first, r.flag("selectAllFirst"));
  return out;
}

Result<DetectTerminalTargetArgs> read_detect_terminal_target_args(const Json& args) {
  ArgReader r("detect_terminal_target", args);
  DetectTerminalTargetArgs out{};
  KESTRO_READ(out.target_hwnd, r.i64("targetHwnd"));
  return out;
}

Result<UndoLastReplaceArgs> read_undo_last_replace_args(const Json& args) {
  ArgReader r("undo_last_replace", args);
  UndoLastReplaceArgs out{};
  KESTRO_READ(out.expiry_minutes, r.optional_u64("expiryMinutes"));
  return out;
}

Result<ProtectSecretArgs> read_protect_secret_args(const Json& args) {
  ArgReader r("protect_secret", args);
  ProtectSecretArgs out{};
  KESTRO_READ(out.plaintext, r.text("plaintext"));
  return out;
}

Result<UnprotectSecretArgs> read_unprotect_secret_args(const Json& args) {
  ArgReader r("unprotect_secret", args);
  UnprotectSecretArgs out{};
  KESTRO_READ(out.hex, r.text("hex"));
  return out;
}

Result<UpdateNativeShortcutsArgs> read_update_native_shortcuts_args(const Json& args) {
  ArgReader r("update_native_shortcuts", args);
  UpdateNativeShortcutsArgs out{};
  KESTRO_READ(out.translate_shortcut, r.text("translateShortcut"));
  KESTRO_READ(out.popup_shortcut, r.text("popupShortcut"));
  KESTRO_READ(out.refine_shortcut, r.optional_text("refineShortcut"));
  KESTRO_READ(out.voice_shortcut, r.optional_text("voiceShortcut"));
  KESTRO_READ(out.undo_shortcut, r.optional_text("undoShortcut"));
  return out;
}

Result<SetShortcutsSuspendedArgs> read_set_shortcuts_suspended_args(const Json& args) {
  ArgReader r("set_shortcuts_suspended", args);
  SetShortcutsSuspendedArgs out{};
  KESTRO_READ(out.suspended, r.boolean("suspended"));
  return out;
}

Result<ShowOverlayWindowArgs> read_show_overlay_window_args(const Json& args) {
  ArgReader r("show_overlay_window", args);
  ShowOverlayWindowArgs out{};
  KESTRO_READ(out.mode, r.optional_text("mode"));
  return out;
}

Result<UpdateOverlayPhaseArgs> read_update_overlay_phase_args(const Json& args) {
  ArgReader r("update_overlay_phase", args);
  UpdateOverlayPhaseArgs out{};
  KESTRO_READ(out.phase, r.text("phase"));
  return out;
}

Result<HideOverlayWindowArgs> read_hide_overlay_window_args(const Json& args) {
  ArgReader r("hide_overlay_window", args);
  HideOverlayWindowArgs out{};
  KESTRO_READ(out.status, r.optional_text("status"));
  KESTRO_READ(out.label, r.optional_text("label"));
  return out;
}

Result<ShowReviewWindowArgs> read_show_review_window_args(const Json& args) {
  ArgReader r("show_review_window", args);
  ShowReviewWindowArgs out{};
  KESTRO_READ(out.source, r.text("source"));
  KESTRO_READ(out.result, r.text("result"));
  KESTRO_READ(out.mode, r.text("mode"));
  KESTRO_READ(out.target_hwnd, r.i64("targetHwnd"));
  KESTRO_READ(out.elapsed_ms, r.u64("elapsedMs"));
  KESTRO_READ(out.streaming, r.flag("streaming"));
  return out;
}

Result<PresentReviewWindowArgs> read_present_review_window_args(const Json& args) {
  ArgReader r("present_review_window", args);
  PresentReviewWindowArgs out{};
  KESTRO_READ(out.content_height, r.number("contentHeight"));
  return out;
}

Result<CloseReviewWindowArgs> read_close_review_window_args(const Json& args) {
  ArgReader r("close_review_window", args);
  CloseReviewWindowArgs out{};
  KESTRO_READ(out.restore_hwnd, r.optional_i64("restoreHwnd"));
  return out;
}

}  // namespace kestro
