#include "commands/paste_engine.hpp"

#include <algorithm>
#include <vector>

#include "commands/keyboard_input.hpp"
#include "commands/private_clipboard.hpp"
#include "commands/replaced_selection.hpp"
#include "commands/terminal_detect.hpp"
#include "commands/undo_stash.hpp"
#include "core/backspace_stops.hpp"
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

std::string_view choose_combo(Desktop& desktop, WindowHandle window,
                              std::optional<std::string_view> asked) {
  if (asked && is_paste_combo(*asked)) {
    if (*asked == kComboCtrlShiftV) return kComboCtrlShiftV;
    if (*asked == kComboShiftInsert) return kComboShiftInsert;
    return kComboCtrlV;
  }
  TerminalTarget target = detect_terminal(desktop, window);
  log_line("Paste Engine", "Auto-detected process '" + target.process + "' -> combo '" +
                               std::string(target.combo) + "'");
  return target.combo;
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
  log_line("Paste Engine", "Kestro's own window holds the primary selection: checking that window " +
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

}  // namespace

std::string target_window_not_in_front_error(WindowHandle window) {
  return "The target window " + std::to_string(window) +
         " could not be brought to the front; the text is on the clipboard.";
}

std::string target_window_gone_error(WindowHandle window) {
  return "The target window " + std::to_string(window) +
         " no longer exists; the text is on the clipboard.";
}

Result<std::string> paste_text_to_window(AppHandle& app, WindowHandle window, std::string_view text,
                                         std::optional<std::string_view> combo_asked,
                                         std::uint64_t erase, bool select_all_first,
                                         std::string_view replacing) {
  Desktop& desktop = app.desktop();
  log_line("Paste Engine", "Writing text (" + std::to_string(count_code_points(text)) +
                               " chars) and pasting to window " + std::to_string(window));
  std::string_view combo = choose_combo(desktop, window, combo_asked);

  if (auto written = write_clipboard_private(app, text); !written) {
    return std::move(written).take_error();
  }
  // Consoles of the xterm family paste the primary selection with Shift+Insert.
  if (combo == kComboShiftInsert && !desktop.set_primary_selection_text(text)) {
    log_line("Paste Engine", "Could not take the primary selection for Shift+Insert");
  }
  desktop.sleep_ms(kAfterClipboardMs);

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
    log_line("Paste Engine", "No window has the keyboard focus: text left on the clipboard, "
                             "nothing pasted");
    return make_error(std::string(kPasteReachesNoWindowError));
  }
  // An open menu or a screen locker would take the keys: the paste into the menu, the erase
  // Backspaces into the locker's password, while the run reported the text as replaced.
  if (desktop.keyboard_held_elsewhere()) {
    log_line("Paste Engine", "Another program holds the keyboard: text left on the clipboard, "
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

  if (combo != kComboCtrlV && erase > 0) erase_before_paste(desktop, erase);
  if (combo == kComboCtrlV && select_all_first) send_select_all(desktop);

  std::vector<KeyEvent> keys = paste_keys(desktop, combo);
  std::uint32_t sent = send_batch(desktop, keys);
  log_line("Paste Engine", "Sent atomic paste inputs (combo='" + std::string(combo) +
                               "'): " + std::to_string(sent) + " events");
  desktop.sleep_ms(kAfterPasteKeysMs);

  if (combo == kComboCtrlV) {
    WindowHandle control = focused_control(desktop);
    if (control != 0) desktop.send_message(control, WindowMessage::Paste);
    WindowHandle foreground = desktop.foreground_window();
    if (foreground != 0 && foreground != control) {
      desktop.send_message(foreground, WindowMessage::Paste);
    }
  }
  return std::string(combo);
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

  if (args.undo_original) {
    std::string mode = args.undo_mode.value_or("translate");
    std::uint64_t now = app.desktop().monotonic_now_ms();
    log_line("Undo", "Stashed " + mode + " replace on window " + std::to_string(args.target_hwnd) +
                         " (" + std::to_string(count_code_points(*args.undo_original)) + " -> " +
                         std::to_string(count_code_points(args.text)) + " chars)");
    undo_stash().put(StashedReplace{*args.undo_original, args.text, std::move(mode), now,
                                    std::move(pasted).value(), args.target_hwnd});
  }
  return Json(true);
}

}  // namespace kestro
