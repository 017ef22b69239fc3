#include "commands/typed_line_end.hpp"

#include "commands/terminal_detect.hpp"
#include "core/text.hpp"
#include "platform/accessibility.hpp"

namespace kestro {
namespace {

// A terminal's published text breaks its rows where the screen does, also inside a typed line
// too long for one row, and a selection across rows holds the breaks the terminal keeps; neither
// is a character the line editor erases one by one, so both sides are compared without them.
std::string without_line_breaks(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (char c : crlf_to_lf(text)) {
    if (c != '\n') kept.push_back(c);
  }
  return kept;
}

std::string_view trim_trailing_blanks(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The paste comes seconds after the hotkey, and without the published text a selection that is
// the typed line cannot be told from one dragged short: the replace would be refused. So a
// question the bus did not answer in time is waited for a little longer here (a terminal just
// started builds its accessible objects first; a busy machine answers late), and asked again.
constexpr std::uint64_t kPatienceMs = 1500;
constexpr std::uint32_t kLookAgainMs = 25;

template <class Ask>
auto ask_patiently(Desktop& desktop, Ask ask) {
  auto answer = ask();
  const std::uint64_t since = desktop.monotonic_now_ms();
  while (!answer && desktop.accessibility().still_answering() &&
         desktop.monotonic_now_ms() - since < kPatienceMs) {
    desktop.sleep_ms(kLookAgainMs);
    if (!desktop.accessibility().still_answering()) answer = ask();
  }
  return answer;
}

// The published text before the terminal's cursor, if the focused widget is a terminal that
// publishes it.
std::optional<Result<std::string>> published_text_before_cursor(Desktop& desktop,
                                                                WindowHandle terminal,
                                                                std::string_view erased) {
  auto focused = ask_patiently(desktop, [&] { return focused_widget_in(desktop, terminal); });
  if (!focused || focused.value().role != FocusedRole::Terminal) return std::nullopt;
  // Enough for the text and the row breaks inside it, and a little more.
  auto wanted = static_cast<std::uint32_t>(2 * count_code_points(erased) + 16);
  return ask_patiently(desktop, [&] {
    return desktop.accessibility().text_before_caret(focused.value().object, wanted);
  });
}

}  // namespace

HeldSelection read_held_selection(Desktop& desktop, WindowHandle terminal) {
  ProcessId process = desktop.window_thread_process(terminal);
  if (process == 0 || desktop.primary_selection_owner() != process ||
      desktop.clicked_since_primary_taken(terminal)) {
    return HeldSelection{std::nullopt, "holds no selection"};
  }
  auto selection = desktop.primary_selection_text();
  if (!selection) return HeldSelection{std::nullopt, "its selection could not be read"};
  return HeldSelection{std::move(selection).value(), ""};
}

TypedLineEnd check_typed_line_end(Desktop& desktop, WindowHandle terminal, std::string_view erased,
                                  const HeldSelection& held) {
  const std::string expected = without_line_breaks(erased);
  if (auto published = published_text_before_cursor(desktop, terminal, erased)) {
    if (*published) {
      bool ends = without_line_breaks(published->value()).ends_with(expected);
      return TypedLineEnd{ends, ends ? "the text before the cursor ends with the selection"
                                     : "the text before the cursor does not end with the "
                                       "selection"};
    }
  }
  if (!held.text) {
    return TypedLineEnd{false, "the terminal shows no text to read back and " + held.why_none};
  }
  std::string_view raw = trim_trailing_blanks(*held.text);
  if (without_line_breaks(trim_unicode_space(raw)) !=
      without_line_breaks(trim_unicode_space(erased))) {
    return TypedLineEnd{false, "its selection is no longer the text to replace"};
  }
  if (!raw.ends_with('\n')) {
    return TypedLineEnd{false, "its selection stops short of the end of its line"};
  }
  return TypedLineEnd{true, "its selection runs to the end of its line"};
}

}  // namespace kestro
