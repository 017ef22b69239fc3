#include "commands/selection_capture.hpp"

#include "commands/copy_watch.hpp"
#include "commands/editor_keys.hpp"
#include "commands/keyboard_input.hpp"
#include "commands/private_clipboard.hpp"
#include "commands/terminal_detect.hpp"
#include "core/json_args.hpp"
#include "core/log_line.hpp"
#include "core/text.hpp"

namespace kestro {
namespace {

constexpr std::uint32_t kAfterClearMs = 30;
constexpr std::uint32_t kAfterCopyMessageMs = 30;
constexpr std::uint32_t kPollMs = 50;

// How the window in front is asked for its selection.
enum class CopyBy { CtrlC, CtrlShiftC, PrimarySelection };

// A terminal with a selection owns the primary selection and serves it: it is read from there,
// and no key is ever sent to it. Its copy key could reach the running program as ^C (smart-copy
// terminals pass it on when nothing is selected). Only where the system has no primary
// selection does a terminal get its copy key. An editor whose Ctrl+C is no copy key (Emacs) is
// read the same way: the key would start a command there.
CopyBy copy_method(Desktop& desktop, TerminalKind kind, const EditorKeys& keys) {
  switch (kind) {
    case TerminalKind::ModernTerminal:
      return desktop.has_primary_selection() ? CopyBy::PrimarySelection : CopyBy::CtrlShiftC;
    case TerminalKind::ClassicConsole:
      return CopyBy::PrimarySelection;
    case TerminalKind::OrdinaryApplication:
      break;
  }
  if (!keys.copy_key && desktop.has_primary_selection()) return CopyBy::PrimarySelection;
  return CopyBy::CtrlC;
}

// Whether a window read from the primary selection holds one, looked at once. Its process must
// own the selection. Terminals (xterm, st, VTE alike) keep it when a click clears their
// selection and go on serving the old text, but take it anew on every click that selects: one
// clicked into since it took the selection holds none. So does Emacs, whose click ends the
// region.
bool holds_live_primary(Desktop& desktop, WindowHandle window) {
  ProcessId owner = desktop.primary_selection_owner();
  if (owner == 0 || owner != desktop.window_thread_process(window)) return false;
  return !desktop.clicked_since_primary_taken(window);
}

// A capture leaves the captured text on the clipboard. Read from the primary selection, it has
// not been through the clipboard: it is put there, privately like everything Kestro writes.
void leave_on_clipboard(AppHandle& app, std::string_view text) {
  if (auto written = write_clipboard_private(app, text); !written) {
    log_line("Backend", "Could not leave the captured text on the clipboard: " + written.error());
  }
}

void log_captured(std::uint32_t attempt, std::string_view text) {
  log_line("Backend", "Captured selection on attempt " + std::to_string(attempt) + " (" +
                          std::to_string(count_code_points(text)) + " chars)");
}

// A window read from the primary selection without any key: a terminal, or an editor whose
// Ctrl+C is no copy key. Where it holds no live selection there is nothing to wait for.
Result<std::string> read_without_keys(AppHandle& app, WindowHandle window, TerminalKind kind,
                                      std::uint32_t attempts) {
  Desktop& desktop = app.desktop();
  if (!holds_live_primary(desktop, window)) {
    log_line("Backend", kind == TerminalKind::OrdinaryApplication
                            ? "The editor holds no selection"
                            : "The terminal holds no selection");
    return make_error(std::string(kNoSelectionError));
  }
  for (std::uint32_t attempt = 1; attempt <= attempts; ++attempt) {
    desktop.sleep_ms(kPollMs);
    auto text = primary_selection_of(desktop, window);
    if (text && !is_blank(text.value())) {
      log_captured(attempt, text.value());
      leave_on_clipboard(app, text.value());
      return text;
    }
  }
  return make_error(std::string(kNoSelectionError));
}

// A capture's text, and the kind of the window it was asked of, which decides how its ends are
// answered: the window has been judged once already, and judging it again costs its identity's
// X round trips and a look at its process.
struct Captured {
  Result<std::string> text;
  TerminalKind kind = TerminalKind::OrdinaryApplication;
};

Captured capture_from_front(AppHandle& app, std::uint32_t attempts);

}  // namespace

std::string whole_field_too_long_error() {
  return "Nothing was selected, and the whole field is longer than " +
         std::to_string(kWholeFieldLimit) +
         " characters. Select the text to translate, then press the hotkey.";
}

Result<std::string> capture_selection(AppHandle& app, std::uint32_t attempts) {
  return capture_from_front(app, attempts).text;
}

namespace {

Captured capture_from_front(AppHandle& app, std::uint32_t attempts) {
  Desktop& desktop = app.desktop();
  // Nothing can be copied, and clearing the clipboard first would only lose what the user had
  // put there (a Wayland session shares it with the Wayland window in front).
  if (desktop.keyboard_reaches_no_window()) {
    log_line("Backend", "No window has the keyboard focus: nothing was copied");
    return {make_error(std::string(kNoReachableWindowError))};
  }
  wait_modifiers_released(desktop);
  // An open menu or a screen locker would take the copy keys; the clipboard is kept as well.
  if (desktop.keyboard_held_elsewhere()) {
    log_line("Backend", "Another program holds the keyboard: nothing was copied");
    return {make_error(std::string(kCaptureKeyboardHeldError))};
  }
  (void)desktop.clipboard_put_text("");
  desktop.sleep_ms(kAfterClearMs);
  // Taken after the pause, before anything is asked to copy: a clipboard manager that answers
  // the clear by putting its own older text back at once (xclipboard; Klipper or Parcellite when
  // told to keep the clipboard from being empty) has done so by now, and that is no copy.
  const std::uint64_t sequence_after_clear = desktop.clipboard_sequence_number();

  WindowHandle control = focused_control(desktop);
  if (control != 0) {
    desktop.send_message(control, WindowMessage::Copy);
    desktop.sleep_ms(kAfterCopyMessageMs);
  }
  WindowHandle foreground = desktop.foreground_window();
  if (foreground != 0 && foreground != control) {
    desktop.send_message(foreground, WindowMessage::Copy);
    desktop.sleep_ms(kAfterCopyMessageMs);
  }

  // Ctrl+C interrupts the program running in a terminal, so terminals never get it.
  WindowIdentity identity =
      foreground != 0 ? read_window_identity(desktop, foreground) : WindowIdentity{};
  TerminalKind kind = foreground != 0 ? window_kind(desktop, foreground, identity)
                                      : TerminalKind::OrdinaryApplication;
  CopyBy method = copy_method(desktop, kind, editor_keys_of(identity));
  if (method == CopyBy::PrimarySelection) {
    auto read = read_without_keys(app, foreground, kind, attempts);
    if (read && kind == TerminalKind::OrdinaryApplication) {
      primary_read_windows().note(foreground, true);
    }
    return {std::move(read), kind};
  }

  CopyWatch watch(desktop, foreground, identity, sequence_after_clear);
  const std::uint64_t keys_sent_at = desktop.monotonic_now_us();
  if (method == CopyBy::CtrlC) {
    send_batch(desktop, key_chord(desktop, {vk::kControl, vk::kC}));
  } else {
    send_batch(desktop, key_chord(desktop, {vk::kControl, vk::kShift, vk::kC}));
  }

  for (std::uint32_t attempt = 1; attempt <= attempts; ++attempt) {
    // The first look's wait counts from the keys: waiting for the window to take them is part
    // of it.
    if (attempt == 1) {
      sleep_rest_of_wait(desktop, keys_sent_at, kPollMs);
    } else {
      desktop.sleep_ms(kPollMs);
    }
    Look look = watch.look();
    switch (look.found) {
      case Found::NotYet:
        continue;
      case Found::Copied:
        log_captured(attempt, look.text);
        primary_read_windows().note(foreground, false);
        return {std::move(look.text), kind};
      case Found::FromPrimary:
        log_line("Backend", "The copy keys brought nothing; window " + std::to_string(foreground) +
                                " took the primary selection anew: read from it");
        log_captured(attempt, look.text);
        primary_read_windows().note(foreground, true);
        leave_on_clipboard(app, look.text);
        return {std::move(look.text), kind};
      case Found::NothingSelected:
        log_line("Backend",
                 "Nothing selected: window " + std::to_string(foreground) + " " + look.text);
        return {make_error(std::string(kNoSelectionError)), kind};
    }
  }
  return {make_error(std::string(kNoSelectionError)), kind};
}

// The answer for a captured text: trimmed, and, for an editor's selection, with the white space
// cut from each end beside it ("leading", "trailing"; left out when there is none). The result
// goes back over the whole selection, so the page puts that white space back around it: a line
// selected with Shift+Down ends in its line break and would otherwise join the next line. A
// terminal's ends are no part of what was typed (xterm's line selection ends in a line break) and
// are never offered.
Json captured_answer(std::string_view raw, bool selected_all, bool with_margins) {
  std::string_view text = trim_unicode_space(raw);
  Json answer{{"text", std::string(text)}, {"selectedAll", selected_all}};
  if (!with_margins || text.empty()) return answer;
  std::size_t begin = static_cast<std::size_t>(text.data() - raw.data());
  std::string_view leading = raw.substr(0, begin);
  std::string_view trailing = raw.substr(begin + text.size());
  if (!leading.empty()) answer["leading"] = std::string(leading);
  if (!trailing.empty()) answer["trailing"] = std::string(trailing);
  return answer;
}

}  // namespace

Result<Json> capture_selected_text_from_app(AppHandle& app, bool select_all_if_empty) {
  Desktop& desktop = app.desktop();
  auto [captured, kind] = capture_from_front(
      app, select_all_if_empty ? kFallbackCaptureAttempts : kPlainCaptureAttempts);
  if (captured) {
    return captured_answer(captured.value(), false, kind == TerminalKind::OrdinaryApplication);
  }
  if (!select_all_if_empty || captured.error() == kNoReachableWindowError ||
      captured.error() == kCaptureKeyboardHeldError) {
    return std::move(captured).take_error();
  }

  WindowHandle foreground = desktop.foreground_window();
  TerminalTarget target = detect_terminal(desktop, foreground);
  if (target.kind != TerminalKind::OrdinaryApplication) return std::move(captured).take_error();
  // Where Ctrl+A is no select-all, it would change the document (gvim adds one to a number).
  if (!editor_keys_of(read_window_identity(desktop, foreground)).select_all_key) {
    return std::move(captured).take_error();
  }

  log_line("Backend", "Nothing selected: selecting the whole field");
  send_select_all(desktop);
  auto whole = capture_selection(app, kPlainCaptureAttempts);
  // The field is not left selected while the request runs: the selection collapses to its end.
  tap_right_arrow(desktop);
  if (!whole) return std::move(whole).take_error();
  if (count_code_points(whole.value()) > kWholeFieldLimit) {
    return make_error(whole_field_too_long_error());
  }
  return captured_answer(whole.value(), true, true);
}

namespace {

Result<CaptureSelectedTextArgs> read_capture_selected_text_args(const Json& args) {
  ArgReader r("capture_selected_text_from_app", args);
  CaptureSelectedTextArgs out{};
  KESTRO_READ_ARG(out.select_all_if_empty, r.flag("selectAllIfEmpty"));
  return out;
}

void answer_capture_selected_text(PageCall& call, CaptureSelectedTextArgs& args) {
  call.reply.send(capture_selected_text_from_app(*call.app, args.select_all_if_empty));
}

}  // namespace

const PageCommand kCaptureSelectedTextFromAppCommand{
    "capture_selected_text_from_app",
    read_and_run_on_desktop_worker<read_capture_selected_text_args, answer_capture_selected_text>};

}  // namespace kestro
