#pragma once
// Writes a text into another application as if the user pasted it: the text goes on the
// clipboard privately, the target comes forward, and the paste keystrokes that suit it follow in
// one batch. A paste that replaced a text the caller names is kept for undo.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "commands/page_command.hpp"
#include "core/control_characters.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "shell/shell.hpp"

namespace kestro {

// What a paste put into the target. A terminal is given one line of plain text, since it runs
// what it is given as typed input (a line break is Enter); any other program the text without
// NUL, since a GTK program pastes only what comes before the first one.
struct PastedText {
  std::string combo;                          // the paste combination used
  std::string text;                           // what went on the clipboard and was pasted
  std::optional<TerminalLine> made_one_line;  // set when the terminal's line differs from the text
  std::size_t nul_removed = 0;                // NULs taken out for any other program
};

// What was pasted, or the error text (clipboard write failed, the target window named is gone,
// or the text to replace is no longer selected). `replacing` is the text the paste is to go over,
// the selection it was captured from (empty: none named).
Result<PastedText> paste_text_to_window(AppHandle& app, WindowHandle window, std::string_view text,
                                        std::optional<std::string_view> combo, std::uint64_t erase,
                                        bool select_all_first, std::string_view replacing = {});

// The event that tells the pages the text pasted differs from the one given, and why.
inline constexpr std::string_view kPasteTextChangedEvent = "paste-text-changed";

// "write_and_paste_to_app" {targetHwnd, text, pasteCombo?, undoOriginal?, undoMode?,
// eraseInTerminal, selectAllFirst}.
struct WriteAndPasteArgs {
  std::int64_t target_hwnd;
  std::string text;
  std::optional<std::string> paste_combo;
  std::optional<std::string> undo_original;
  std::optional<std::string> undo_mode;
  bool erase_in_terminal;
  bool select_all_first;
};

// The page command: true, or the error text.
Result<Json> write_and_paste_to_app(AppHandle& app, const WriteAndPasteArgs& args);
extern const PageCommand kWriteAndPasteToAppCommand;

std::string target_window_gone_error(WindowHandle window);
std::string target_window_not_in_front_error(WindowHandle window);
// Keys would reach no window (a Wayland window is in front): the text stays on the clipboard.
inline constexpr std::string_view kPasteReachesNoWindowError =
    "No window that Kestro can reach has the keyboard focus — in a Wayland session Kestro works "
    "only in X11 (XWayland) applications. The text is on the clipboard; nothing was pasted.";
// Another program holds the keyboard (an open menu, a screen locker): the keys would go to it.
inline constexpr std::string_view kPasteKeyboardHeldError =
    "Another program holds the keyboard focus (an open menu or a screen lock). The text is on the "
    "clipboard; nothing was pasted.";
// The window's process holds a pseudo-terminal and what has the focus in it cannot be told: a
// terminal's erasing or an editor's paste over the selection could each cost the user's text.
inline constexpr std::string_view kPasteFocusUnknownError =
    "Kestro cannot tell whether the focus in this window is a terminal or a text field, so it "
    "did not replace the selection. The text is on the clipboard; nothing was pasted.";
// A terminal's selection could not be confirmed as the end of the line typed there: erasing it
// with Backspace from the cursor back would take other characters.
inline constexpr std::string_view kPasteTypedLineUnconfirmedError =
    "The terminal's selection could not be confirmed as the end of the line being typed, so "
    "nothing was erased. Select the typed text to the end of its line, or paste it yourself: the "
    "text is on the clipboard; nothing was pasted.";
// The user selected text in one of Kestro's windows, the target dropped its own selection, and
// the text to replace was not found beside its caret.
inline constexpr std::string_view kPasteSelectionLostError =
    "Text selected in Kestro's popup or main window cleared the selection in the target window, "
    "and the text to replace could not be found beside its cursor. The text is on the clipboard; "
    "nothing was pasted.";
// A program that pastes beside its selection (Tk) no longer held the text to replace selected.
inline constexpr std::string_view kPasteSelectionGoneError =
    "The text to replace is no longer selected in the target window, so nothing was pasted over "
    "it. The text is on the clipboard; nothing was pasted.";

}  // namespace kestro
