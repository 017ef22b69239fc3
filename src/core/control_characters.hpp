#pragma once
// Control characters in texts that Kestro hands to other programs or takes from them. A
// terminal runs what it is given as typed input: a line break there is Enter, and other control
// characters are keys (Ctrl+U empties the line) or terminal commands (ESC[201~ ends a bracketed
// paste early), so a model's answer could run commands nobody typed. NUL ends a text for most
// programs: a GTK editor pastes only what comes before the first one, and a word processor ends
// the text/plain it offers with one.

#include <cstddef>
#include <string>
#include <string_view>

namespace kestro {

// A text made one line of plain text, with what was changed to make it so.
struct TerminalLine {
  std::string text;
  std::size_t line_breaks = 0;  // LF, CR, CR LF, NEL, U+2028, U+2029: each one space, or dropped
                                // at the end
  std::size_t tabs = 0;         // each one space
  std::size_t removed = 0;      // other C0 and C1 control characters, DEL, and invalid UTF-8 bytes
  bool changed() const { return line_breaks + tabs + removed > 0; }
};

// One line of plain text for a terminal: every line break becomes one space, except those at the
// end, which are dropped; a tab becomes a space; every other C0 and C1 control character and DEL
// is removed (the printable rest of an escape sequence stays, to be seen). Bytes that are not
// UTF-8 are removed too: an 8-bit terminal would read a lone 0x9B as CSI.
TerminalLine one_line_plain_text(std::string_view utf8);

// The text without any NUL.
std::string without_nul(std::string_view text);
std::size_t count_nul(std::string_view text);

// The text without the NULs at its end.
std::string_view cut_trailing_nuls(std::string_view text);

}  // namespace kestro
