#include "commands/paste_engine.hpp"

#include <algorithm>
#include <vector>

#include "commands/editor_keys.hpp"
#include "commands/keyboard_input.hpp"
#include "commands/private_clipboard.hpp"
#include "commands/replaced_selection.hpp"
#include "commands/terminal_detect.hpp"
#include "commands/typed_line_end.hpp"
#include "commands/undo_stash.hpp"
#include "core/backspace_stops.hpp"
#include "core/control_characters.hpp"
#include "core/json_args.hpp"
#include "core/log_line.hpp"
#include "core/text.hpp"

namespace kestro {
namespace {

constexpr std::uint32_t kAfterClipboardMs = 60;
constexpr std::uint32_t kAfterFocusMs = 80;
constexpr std::uint32_t kAfterReleaseMs = 30;
constexpr std::uint64_t kBackspacesPerBatch = 100;
constexpr std::uint32_t kAfterEraseBatchMs = 8;
constexpr std::uint32_t kAfterEraseMs = 40;
constexpr std::uint32_t kAfterPasteKeysMs = 50;

struct ChosenCombo {
  std::string_view combo;
  // Detected rather than named by the caller, who answers for a combination it names.
  bool detected = false;
  FocusedKind focus = FocusedKind::Editor;
  // The window's identity where detection read it: the paste key's check needs it too, and each
  // read is a handful of X round trips.
  std::optional<WindowIdentity> identity;
};

ChosenCombo choose_combo(Desktop& desktop, WindowHandle window,
                         std::optional<std::string_view> asked) {
  if (asked && is_paste_combo(*asked)) {
    if (*asked == kComboCtrlShiftV)
      return {kComboCtrlShiftV, false, FocusedKind::Terminal, std::nullopt};
    if (*asked == kComboShiftInsert)
      return {kComboShiftInsert, false, FocusedKind::Terminal, std::nullopt};
    return {kComboCtrlV, false, FocusedKind::Editor, std::nullopt};
  }
  WindowIdentity identity = read_window_identity(desktop, window);
  TerminalTarget target = detect_terminal(desktop, window, identity);
  log_line("Paste Engine", "Auto-detected process '" + target.process + "' -> combo '" +
                               std::string(target.combo) + "'");
  return {target.combo, true, target.focus, std::move(identity)};
}

// A replace where the window's focus cannot be told: neither way of replacing is safe there.
// Backspaces would eat an editor's text before its selection, and an editor drops its selection
// when Kestro takes the primary selection for a terminal's paste, so the paste would land beside
// the text. A plain insert (voice) is safe, and goes on.
bool replace_without_a_safe_way(const ChosenCombo& chosen, std::string_view replacing) {
  return chosen.detected && chosen.focus == FocusedKind::Unknown && !replacing.empty();
}

// A detected terminal about to be erased into: the selection must be what ends the typed line.
bool line_end_unconfirmed(Desktop& desktop, WindowHandle window, std::string_view replacing,
                          const HeldSelection& held) {
  TypedLineEnd line_end = check_typed_line_end(desktop, window, replacing, held);
  if (line_end.confirmed) {
    log_line("Paste Engine", "Terminal target: " + line_end.reason);
    return false;
  }
  log_line("Paste Engine", "Terminal target: " + line_end.reason + " \u2014 nothing erased");
  return true;
}

Error left_on_clipboard(WindowHandle window, std::string_view error) {
  log_line("Paste Engine",
           "Window " + std::to_string(window) + ": text left on the clipboard, nothing typed");
  return make_error(std::string(error));
}

std::vector<KeyEvent> paste_keys(Desktop& desktop, std::string_view combo) {
  if (combo == kComboCtrlShiftV) return key_chord(desktop, {vk::kControl, vk::kShift, vk::kV});
  if (combo == kComboShiftInsert) return key_chord(desktop, {vk::kShift, vk::kInsert});
  return key_chord(desktop, {vk::kControl, vk::kV});
}

void erase_before_paste(Desktop& desktop, std::uint64_t count) {
  log_line("Paste Engine",
           "Terminal target: erasing " + std::to_string(count) + " chars before paste");
  std::uint64_t remaining = count;
  while (remaining > 0) {
    std::uint64_t taps = std::min(remaining, kBackspacesPerBatch);
    std::vector<KeyEvent> batch;
    batch.reserve(taps * 2);
    for (std::uint64_t i = 0; i < taps; ++i) {
      batch.push_back(key_down(desktop, vk::kBackspace));
      batch.push_back(key_up(desktop, vk::kBackspace));
    }
    send_batch(desktop, batch);
    desktop.sleep_ms(kAfterEraseBatchMs);
    remaining -= taps;
  }
  desktop.sleep_ms(kAfterEraseMs);
}

// A target that was named and has gone away must not have its keystrokes land in whatever
// window is in front now.
bool target_gone(Desktop& desktop, WindowHandle window) {
  if (window == 0 || desktop.is_window(window)) return false;
  log_line("Paste Engine", "Window " + std::to_string(window) +
                               " no longer exists: text left on the clipboard, nothing typed");
  return true;
}

// A target that the window manager would not bring to the front (one left on another desktop
// while the user switched away) leaves the keys to whatever window is in front there instead.
bool target_kept_from_front(Desktop& desktop, WindowHandle window) {
  if (!window_kept_from_front(desktop, window)) return false;
  log_line("Paste Engine", "Window " + std::to_string(window) + " could not be brought to the " +
                               "front (window " + std::to_string(desktop.foreground_window()) +
                               " is): text left on the clipboard, nothing typed");
  return true;
}

// Where a window of this program holds the primary selection, a GTK target has dropped its own
// selection and the paste would land beside the text it was to replace: that text is found and
// selected again first, or the document is left alone. The look uses the clipboard, so the text
// to paste goes back on it afterwards.
Result<void> restore_replaced_selection(AppHandle& app, WindowHandle window, std::string_view text,
                                        std::string_view replacing) {
  Desktop& desktop = app.desktop();
  log_line("Paste Engine",
           "Kestro's own window holds the primary selection: checking that window " +
               std::to_string(window) + " still has the text to replace selected");
  ReplacedSelection found = reselect_replaced_text(app, replacing);
  if (auto written = write_clipboard_private(app, text); !written) {
    return std::move(written).take_error();
  }
  desktop.sleep_ms(kAfterClipboardMs);
  switch (found) {
    case ReplacedSelection::Kept:
      return success();
    case ReplacedSelection::SelectedAgain:
      log_line("Paste Engine", "The selection was dropped; selected the text to replace again");
      return success();
    case ReplacedSelection::NotFound:
      break;
  }
  log_line("Paste Engine",
           "The text to replace is no longer selected \u2014 leaving document untouched; text "
           "left on the clipboard");
  return make_error(std::string(kPasteSelectionLostError));
}

// Tk pastes at its insertion cursor and leaves the selected text beside what it pasted, where the
// run would report the text replaced. There the selection is deleted in the same batch as the
// paste keys, once the window is seen to hold the text to replace still selected: a Delete with
// nothing selected would take the character after the cursor instead.
enum class SelectionBeforePaste { PastedOver, Deleted, Gone };

SelectionBeforePaste selection_before_paste(Desktop& desktop, WindowHandle window,
                                            std::string_view replacing) {
  if (window == 0 || !desktop.pastes_beside_selection(window)) {
    return SelectionBeforePaste::PastedOver;
  }
  HeldSelection held = read_held_selection(desktop, window);
  if (held.text && *held.text == replacing) return SelectionBeforePaste::Deleted;
  log_line("Paste Engine", "Window " + std::to_string(window) +
                               " pastes beside its selection and " +
                               (held.text ? "holds another text selected" : held.why_none) +
                               " \u2014 leaving document untouched");
  return SelectionBeforePaste::Gone;
}

// The text as the target can take it: one line of plain text for a terminal, where a line break
// is Enter and a control character a key or a terminal command; without NUL for any other program.
PastedText text_for_target(std::string_view combo, std::string_view text) {
  PastedText prepared{std::string(combo), {}, std::nullopt, 0};
  if (combo != kComboCtrlV) {
    TerminalLine line = one_line_plain_text(text);
    prepared.text = line.text;
    if (line.changed()) {
      log_line("Paste Engine", "Terminal target: pasting one line of plain text (" +
                                   std::to_string(line.line_breaks) + " line breaks and " +
                                   std::to_string(line.tabs) + " tabs made spaces, " +
                                   std::to_string(line.removed) + " control characters removed)");
      prepared.made_one_line = std::move(line);
    }
    return prepared;
  }
  prepared.nul_removed = count_nul(text);
  prepared.text = prepared.nul_removed > 0 ? without_nul(text) : std::string(text);
  if (prepared.nul_removed > 0) {
    log_line("Paste Engine",
             "Removed " + std::to_string(prepared.nul_removed) + " NUL characters from the text");
  }
  return prepared;
}

Json text_change_event(WindowHandle window, const PastedText& pasted) {
  if (pasted.made_one_line) {
    return Json{{"targetHwnd", window},
                {"reason", "terminal"},
                {"lineBreaks", pasted.made_one_line->line_breaks},
                {"tabs", pasted.made_one_line->tabs},
                {"removed", pasted.made_one_line->removed}};
  }
  return Json{{"targetHwnd", window}, {"reason", "nul"}, {"removed", pasted.nul_removed}};
}

}  // namespace

std::string target_window_not_in_front_error(WindowHandle window) {
  return "The target window " + std::to_string(window) +
         " could not be brought to the front; the text is on the clipboard.";
}

std::string target_window_gone_error(WindowHandle window) {
  return "The target window " + std::to_string(window) +
         " no longer exists; the text is on the clipboard.";
}

Result<PastedText> paste_text_to_window(AppHandle& app, WindowHandle window,
                                        std::string_view given_text,
                                        std::optional<std::string_view> combo_asked,
                                        std::uint64_t erase, bool select_all_first,
                                        std::string_view replacing) {
  Desktop& desktop = app.desktop();
  log_line("Paste Engine", "Writing text (" + std::to_string(count_code_points(given_text)) +
                               " chars) and pasting to window " + std::to_string(window));
  ChosenCombo chosen = choose_combo(desktop, window, combo_asked);
  std::string_view combo = chosen.combo;
  PastedText pasted = text_for_target(combo, given_text);
  const std::string& text = pasted.text;
  // The caller that names a combination answers for what it erases; a detected terminal is
  // read back first. Its selection is read now, before a Shift+Insert paste takes it over.
  const bool check_line_end = chosen.detected && combo != kComboCtrlV && erase > 0;
  HeldSelection held;
  if (check_line_end) held = read_held_selection(desktop, window);

  if (auto written = write_clipboard_private(app, text); !written) {
    return std::move(written).take_error();
  }
  if (replace_without_a_safe_way(chosen, replacing)) {
    return left_on_clipboard(window, kPasteFocusUnknownError);
  }
  // Consoles of the xterm family paste the primary selection with Shift+Insert.
  if (combo == kComboShiftInsert && !desktop.set_primary_selection_text(text)) {
    log_line("Paste Engine", "Could not take the primary selection for Shift+Insert");
  }
  desktop.sleep_ms(kAfterClipboardMs);

  // An editor that does not paste with Ctrl+V (gvim, Emacs, or one whose selection had to be read
  // from the primary selection) would take the keys for a command of its own.
  const WindowIdentity* identity = chosen.identity ? &*chosen.identity : nullptr;
  if (combo == kComboCtrlV && !takes_paste_key(desktop, window, identity)) {
    log_line("Paste Engine", "Window " + std::to_string(window) +
                                 " does not paste with Ctrl+V: text left on the clipboard, "
                                 "nothing pasted");
    return make_error(no_paste_key_error(window));
  }

  if (window != 0) {
    if (target_gone(desktop, window)) return make_error(target_window_gone_error(window));
    force_focus_window(desktop, window);
    desktop.sleep_ms(kAfterFocusMs);
    if (target_kept_from_front(desktop, window)) {
      return make_error(target_window_not_in_front_error(window));
    }
  }
  release_modifier_keys(desktop);
  desktop.sleep_ms(kAfterReleaseMs);
  if (target_gone(desktop, window)) return make_error(target_window_gone_error(window));
  // With no target named, or one the focus could not be given to, the keys would be lost while
  // the run reported the text as pasted.
  if (desktop.keyboard_reaches_no_window()) {
    log_line("Paste Engine",
             "No window has the keyboard focus: text left on the clipboard, "
             "nothing pasted");
    return make_error(std::string(kPasteReachesNoWindowError));
  }
  // An open menu or a screen locker would take the keys: the paste into the menu, the erase
  // Backspaces into the locker's password, while the run reported the text as replaced.
  if (desktop.keyboard_held_elsewhere()) {
    log_line("Paste Engine",
             "Another program holds the keyboard: text left on the clipboard, "
             "nothing pasted");
    return make_error(std::string(kPasteKeyboardHeldError));
  }

  // Terminals are erased into by Backspace and a select-all replaces the whole field: neither
  // needs the selection.
  if (combo == kComboCtrlV && !select_all_first && !replacing.empty() &&
      desktop.primary_selection_held_by_own_window()) {
    if (auto ready = restore_replaced_selection(app, window, text, replacing); !ready) {
      return std::move(ready).take_error();
    }
  }

  if (check_line_end && line_end_unconfirmed(desktop, window, replacing, held)) {
    return left_on_clipboard(window, kPasteTypedLineUnconfirmedError);
  }
  const SelectionBeforePaste selection =
      combo == kComboCtrlV && !select_all_first && !replacing.empty()
          ? selection_before_paste(desktop, window, replacing)
          : SelectionBeforePaste::PastedOver;
  if (selection == SelectionBeforePaste::Gone) {
    return left_on_clipboard(window, kPasteSelectionGoneError);
  }
  if (combo != kComboCtrlV && erase > 0) erase_before_paste(desktop, erase);
  if (combo == kComboCtrlV && select_all_first) send_select_all(desktop);

  std::vector<KeyEvent> keys = paste_keys(desktop, combo);
  if (selection == SelectionBeforePaste::Deleted) {
    keys.insert(keys.begin(), {key_down(desktop, vk::kDelete), key_up(desktop, vk::kDelete)});
  }
  const std::uint64_t keys_sent_at = desktop.monotonic_now_us();
  std::uint32_t sent = send_batch(desktop, keys);
  log_line("Paste Engine", "Sent atomic paste inputs (combo='" + std::string(combo) +
                               "'): " + std::to_string(sent) + " events");
  sleep_rest_of_wait(desktop, keys_sent_at, kAfterPasteKeysMs);

  if (combo == kComboCtrlV) {
    WindowHandle control = focused_control(desktop);
    if (control != 0) desktop.send_message(control, WindowMessage::Paste);
    WindowHandle foreground = desktop.foreground_window();
    if (foreground != 0 && foreground != control) {
      desktop.send_message(foreground, WindowMessage::Paste);
    }
  }
  return pasted;
}

Result<Json> write_and_paste_to_app(AppHandle& app, const WriteAndPasteArgs& args) {
  std::uint64_t erase = 0;
  if (args.erase_in_terminal && args.undo_original) {
    // A line break is one Backspace, and an accent or a joiner goes with the character before
    // it, as the shell's line editor erases them.
    erase = count_backspace_stops(*args.undo_original);
  }
  std::optional<std::string_view> combo;
  if (args.paste_combo) combo = *args.paste_combo;
  auto pasted = paste_text_to_window(app, args.target_hwnd, args.text, combo, erase,
                                     args.select_all_first, args.undo_original.value_or(""));
  if (!pasted) return std::move(pasted).take_error();
  PastedText done = std::move(pasted).value();
  // The answer stays true for every caller; the page that logs the run learns from the event.
  if (done.made_one_line || done.nul_removed > 0) {
    (void)app.broadcast_event(kPasteTextChangedEvent, text_change_event(args.target_hwnd, done));
  }

  if (args.undo_original) {
    std::string mode = args.undo_mode.value_or("translate");
    std::uint64_t now = app.desktop().monotonic_now_ms();
    log_line("Undo", "Stashed " + mode + " replace on window " + std::to_string(args.target_hwnd) +
                         " (" + std::to_string(count_code_points(*args.undo_original)) + " -> " +
                         std::to_string(count_code_points(done.text)) + " chars)");
    // The record keeps what the target really got: an undo walks back over that.
    undo_stash().put(StashedReplace{*args.undo_original, std::move(done.text), std::move(mode), now,
                                    std::move(done.combo), args.target_hwnd});
  }
  return Json(true);
}

namespace {

Result<WriteAndPasteArgs> read_write_and_paste_args(const Json& args) {
  ArgReader r("write_and_paste_to_app", args);
  WriteAndPasteArgs out{};
  KESTRO_READ_ARG(out.target_hwnd, r.i64("targetHwnd"));
  KESTRO_READ_ARG(out.text, r.text("text"));
  KESTRO_READ_ARG(out.paste_combo, r.optional_text("pasteCombo"));
  KESTRO_READ_ARG(out.undo_original, r.optional_text("undoOriginal"));
  KESTRO_READ_ARG(out.undo_mode, r.optional_text("undoMode"));
  KESTRO_READ_ARG(out.erase_in_terminal, r.flag("eraseInTerminal"));
  KESTRO_READ_ARG(out.select_all_first, r.flag("selectAllFirst"));
  return out;
}

void answer_write_and_paste(PageCall& call, WriteAndPasteArgs& args) {
  call.reply.send(write_and_paste_to_app(*call.app, args));
}

}  // namespace

const PageCommand kWriteAndPasteToAppCommand{
    "write_and_paste_to_app",
    read_and_run_on_desktop_worker<read_write_and_paste_args, answer_write_and_paste>};

}  // namespace kestro
