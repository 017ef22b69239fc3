#include "commands/selection_capture.hpp"

#include "commands/keyboard_input.hpp"
#include "commands/terminal_detect.hpp"
#include "core/log_line.hpp"
#include "core/text.hpp"

namespace kestro {
namespace {

constexpr std::uint32_t kAfterClearMs = 30;
constexpr std::uint32_t kAfterCopyMessageMs = 30;
constexpr std::uint32_t kPollMs = 50;

// How the window in front is asked for its selection.
enum class CopyBy { CtrlC, CtrlShiftC, PrimarySelection };

CopyBy copy_method(Desktop& desktop, WindowHandle foreground) {
  if (foreground == 0) return CopyBy::CtrlC;
  switch (classify_window(read_window_identity(desktop, foreground))) {
    case TerminalKind::ModernTerminal:
      return CopyBy::CtrlShiftC;
    case TerminalKind::ClassicConsole:
      return CopyBy::PrimarySelection;
    case TerminalKind::OrdinaryApplication:
      break;
  }
  return CopyBy::CtrlC;
}

// One look for the copied text. The clipboard counts only once it has changed hands since the
// capture cleared it: otherwise a clipboard that could not be cleared would hand back an old
// text as if the user had selected it. A console's selection counts only while the console's
// own process holds it.
Result<std::string> read_copied_text(Desktop& desktop, CopyBy method, WindowHandle foreground,
                                     std::uint64_t sequence_after_clear) {
  if (method == CopyBy::PrimarySelection) {
    ProcessId owner = desktop.primary_selection_owner();
    if (owner == 0 || owner != desktop.window_thread_process(foreground)) {
      return make_error("the console holds no selection");
    }
    return desktop.primary_selection_text();
  }
  if (desktop.clipboard_sequence_number() == sequence_after_clear) {
    return make_error("nothing copied yet");
  }
  return desktop.clipboard_get_text();
}

}  // namespace

std::string whole_field_too_long_error() {
  return "Nothing was selected, and the whole field is longer than " +
         std::to_string(kWholeFieldLimit) +
         " characters. Select the text to translate, then press the hotkey.";
}

Result<std::string> capture_selection(Desktop& desktop, std::uint32_t attempts) {
  wait_modifiers_released(desktop);
  (void)desktop.clipboard_put_text("");
  const std::uint64_t sequence_after_clear = desktop.clipboard_sequence_number();
  desktop.sleep_ms(kAfterClearMs);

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
  CopyBy method = copy_method(desktop, foreground);
  if (method == CopyBy::CtrlC) {
    send_batch(desktop, key_chord(desktop, {vk::kControl, vk::kC}));
  } else if (method == CopyBy::CtrlShiftC) {
    send_batch(desktop, key_chord(desktop, {vk::kControl, vk::kShift, vk::kC}));
  }

  for (std::uint32_t attempt = 1; attempt <= attempts; ++attempt) {
    desktop.sleep_ms(kPollMs);
    auto text = read_copied_text(desktop, method, foreground, sequence_after_clear);
    if (text && !is_blank(text.value())) {
      log_line("Backend", "Captured selection on attempt " + std::to_string(attempt) + " (" +
                              std::to_string(count_code_points(text.value())) + " chars)");
      return text;
    }
  }
  return make_error(std::string(kNoSelectionError));
}

Result<Json> capture_selected_text_from_app(Desktop& desktop, bool select_all_if_empty) {
  auto captured = capture_selection(
      desktop, select_all_if_empty ? kFallbackCaptureAttempts : kPlainCaptureAttempts);
  if (captured) {
    return Json{{"text", std::string(trim_unicode_space(captured.value()))},
                {"selectedAll", false}};
  }
  if (!select_all_if_empty) return std::move(captured).take_error();

  TerminalTarget target = detect_terminal(desktop, desktop.foreground_window());
  if (target.kind != TerminalKind::OrdinaryApplication) return std::move(captured).take_error();

  log_line("Backend", "Nothing selected: selecting the whole field");
  send_select_all(desktop);
  auto whole = capture_selection(desktop, kPlainCaptureAttempts);
  // The field is not left selected while the request runs: the selection collapses to its end.
  tap_right_arrow(desktop);
  if (!whole) return std::move(whole).take_error();
  if (count_code_points(whole.value()) > kWholeFieldLimit) {
    return make_error(whole_field_too_long_error());
  }
  return Json{{"text", std::string(trim_unicode_space(whole.value()))}, {"selectedAll", true}};
}

}  // namespace kestro
