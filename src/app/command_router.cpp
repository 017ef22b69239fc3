#include "app/command_router.hpp"

#include <memory>
#include <string>

#include "app/command_args.hpp"
#include "app/command_table.hpp"
#include "commands/hotkey_registry.hpp"
#include "commands/main_window.hpp"
#include "commands/own_window.hpp"
#include "commands/paste_engine.hpp"
#include "commands/private_clipboard.hpp"
#include "commands/review_popup.hpp"
#include "commands/secret_store.hpp"
#include "commands/selection_capture.hpp"
#include "commands/status_overlay.hpp"
#include "commands/terminal_detect.hpp"
#include "commands/tray_state.hpp"
#include "commands/undo_replace.hpp"

namespace kestro {
namespace {

void answer(PageCall& call, Result<Json> result) { call.reply.send(std::move(result)); }

void run_is_own_window(PageCall& call) {
  auto args = read_is_own_window_args(call.args);
  if (!args) return call.reply.fail(args.error());
  call.reply.ok(is_own_window(call.app->desktop(), args.value().hwnd_val));
}

void run_capture_foreground_hwnd(PageCall& call) {
  call.reply.ok(capture_foreground_hwnd(call.app->desktop()));
}

void run_set_tray_state(PageCall& call) {
  auto args = read_set_tray_state_args(call.args);
  if (!args) return call.reply.fail(args.error());
  answer(call, set_tray_state(*call.app, args.value().state));
}

void run_hide_main_window(PageCall& call) { answer(call, hide_main_window(*call.app)); }

void run_write_clipboard_text(PageCall& call) {
  auto args = read_write_clipboard_text_args(call.args);
  if (!args) return call.reply.fail(args.error());
  auto written = write_clipboard_private(*call.app, args.value().text);
  answer(call,
         written ? Result<Json>(Json(nullptr)) : Result<Json>(std::move(written).take_error()));
}

void run_capture_selected_text(PageCall& call) {
  auto args = read_capture_selected_text_args(call.args);
  if (!args) return call.reply.fail(args.error());
  answer(call, capture_selected_text_from_app(*call.app, args.value().select_all_if_empty));
}

void run_write_and_paste(PageCall& call) {
  auto args = read_write_and_paste_args(call.args);
  if (!args) return call.reply.fail(args.error());
  answer(call, write_and_paste_to_app(*call.app, args.value()));
}

void run_detect_terminal_target(PageCall& call) {
  auto args = read_detect_terminal_target_args(call.args);
  if (!args) return call.reply.fail(args.error());
  call.reply.ok(detect_terminal_target(call.app->desktop(), args.value().target_hwnd));
}

template <class Text>
Result<Json> as_json(Result<Text> text) {
  if (!text) return std::move(text).take_error();
  return Json(std::move(text).value());
}

// The secret commands may wait on the Secret Service (over D-Bus, bounded), so they run on the
// task runtime and answer from there: the UI thread never waits on a keyring.
template <class Work>
void run_off_ui_thread(PageCall& call, Work work) {
  AppHandle* app = call.app;
  app->spawn_async_task([pending = std::make_shared<PageCall>(std::move(call)), work]() {
    work(*pending);
  });
}

void run_protect_secret(PageCall& call) {
  run_off_ui_thread(call, [](PageCall& pending) {
    auto args = read_protect_secret_args(pending.args);
    if (!args) return pending.reply.fail(args.error());
    answer(pending, as_json(protect_secret(pending.app->desktop(), args.value().plaintext)));
  });
}

void run_unprotect_secret(PageCall& call) {
  run_off_ui_thread(call, [](PageCall& pending) {
    auto args = read_unprotect_secret_args(pending.args);
    if (!args) return pending.reply.fail(args.error());
    answer(pending, as_json(unprotect_secret(pending.app->desktop(), args.value().hex)));
  });
}

void run_update_native_shortcuts(PageCall& call) {
  auto args = read_update_native_shortcuts_args(call.args);
  if (!args) return call.reply.fail(args.error());
  UpdateNativeShortcutsArgs& a = args.value();
  ShortcutSet set = shortcut_set_from(std::move(a.translate_shortcut), std::move(a.popup_shortcut),
                                      std::move(a.refine_shortcut), std::move(a.voice_shortcut),
                                      std::move(a.undo_shortcut));
  call.reply.ok(update_native_shortcuts(hotkey_registry(), *call.app, std::move(set)));
}

void run_set_shortcuts_suspended(PageCall& call) {
  auto args = read_set_shortcuts_suspended_args(call.args);
  if (!args) return call.reply.fail(args.error());
  set_shortcuts_suspended(hotkey_registry(), *call.app, args.value().suspended);
  call.reply.ok(nullptr);
}

void run_show_overlay_window(PageCall& call) {
  auto args = read_show_overlay_window_args(call.args);
  if (!args) return call.reply.fail(args.error());
  show_overlay_window(overlay_state(), *call.app, std::move(args.value().mode));
  call.reply.ok(nullptr);
}

void run_update_overlay_phase(PageCall& call) {
  auto args = read_update_overlay_phase_args(call.args);
  if (!args) return call.reply.fail(args.error());
  update_overlay_phase(*call.app, args.value().phase);
  call.reply.ok(nullptr);
}

void run_hide_overlay_window(PageCall& call) {
  auto args = read_hide_overlay_window_args(call.args);
  if (!args) return call.reply.fail(args.error());
  hide_overlay_window(overlay_state(), *call.app, args.value().status,
                      std::move(args.value().label));
  call.reply.ok(nullptr);
}

void run_show_review_window(PageCall& call) {
  auto args = read_show_review_window_args(call.args);
  if (!args) return call.reply.fail(args.error());
  answer(call, show_review_window(review_state(), *call.app, args.value()));
}

void run_present_review_window(PageCall& call) {
  auto args = read_present_review_window_args(call.args);
  if (!args) return call.reply.fail(args.error());
  present_review_window(review_state(), *call.app, args.value().content_height);
  call.reply.ok(nullptr);
}

void run_close_review_window(PageCall& call) {
  auto args = read_close_review_window_args(call.args);
  if (!args) return call.reply.fail(args.error());
  close_review_window(review_state(), *call.app, args.value().restore_hwnd);
  call.reply.ok(nullptr);
}

// The undo runs on the task runtime and answers from there; the router returns at once.
void run_undo_last_replace(PageCall& call) {
  AppHandle* app = call.app;
  auto task = [pending = std::make_shared<PageCall>(std::move(call))]() {
    PageCall& undo = *pending;
    auto args = read_undo_last_replace_args(undo.args);
    if (!args) return undo.reply.fail(args.error());
    answer(undo, undo_last_replace(*undo.app, args.value().expiry_minutes));
  };
  app->spawn_async_task(std::move(task));
}

}  // namespace

bool command_router(PageCall& call) {
  auto id = match_command(call.name);
  if (!id) return false;

  using C = CommandId;
  switch (*id) {
    case C::IsOwnWindow:
      run_is_own_window(call);
      break;
    case C::CaptureForegroundHwnd:
      run_capture_foreground_hwnd(call);
      break;
    case C::SetTrayState:
      run_set_tray_state(call);
      break;
    case C::HideMainWindow:
      run_hide_main_window(call);
      break;
    case C::UndoLastReplace:
      run_undo_last_replace(call);
      break;
    case C::WriteClipboardText:
      run_write_clipboard_text(call);
      break;
    case C::CaptureSelectedTextFromApp:
      run_capture_selected_text(call);
      break;
    case C::WriteAndPasteToApp:
      run_write_and_paste(call);
      break;
    case C::DetectTerminalTarget:
      run_detect_terminal_target(call);
      break;
    case C::ProtectSecret:
      run_protect_secret(call);
      break;
    case C::UnprotectSecret:
      run_unprotect_secret(call);
      break;
    case C::UpdateNativeShortcuts:
      run_update_native_shortcuts(call);
      break;
    case C::SetShortcutsSuspended:
      run_set_shortcuts_suspended(call);
      break;
    case C::ShowOverlayWindow:
      run_show_overlay_window(call);
      break;
    case C::UpdateOverlayPhase:
      run_update_overlay_phase(call);
      break;
    case C::HideOverlayWindow:
      run_hide_overlay_window(call);
      break;
    case C::ShowReviewWindow:
      run_show_review_window(call);
      break;
    case C::PresentReviewWindow:
      run_present_review_window(call);
      break;
    case C::CloseReviewWindow:
      run_close_review_window(call);
      break;
  }
  return true;
}

}  // namespace kestro
