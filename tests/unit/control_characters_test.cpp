#include "core/control_characters.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace kestro {
namespace {

using namespace std::string_literals;  // texts with NUL in them

TEST(ControlCharacters, ATerminalGetsOneLineOfPlainText) {
  struct Case {
    std::string answer;
    std::string line;
    std::size_t line_breaks, tabs, removed;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"Hallo Welt", "Hallo Welt", 0, 0, 0},
           {"", "", 0, 0, 0},
           {"grüße 😀 日本", "grüße 😀 日本", 0, 0, 0},
           // Each line break is one space, CR LF included; those at the end are dropped.
           {"Hallo Welt\ntouch /tmp/x\nweiter", "Hallo Welt touch /tmp/x weiter", 2, 0, 0},
           {"a\r\nb\rc\n", "a b c", 3, 0, 0},
           {"a\n\nb", "a  b", 2, 0, 0},
           {"\nls", " ls", 1, 0, 0},
           {"ls\r\n\r\n", "ls", 2, 0, 0},
           {"a\u0085b\u2028c\u2029d", "a b c d", 3, 0, 0},  // NEL and the Unicode separators
           {"a\tb\t", "a b ", 0, 2, 0},                     // a tab at the end stays a space
           // A line break that only control characters follow is at the end.
           {"ls\n\x1b", "ls", 1, 0, 1},
           // Bracketed paste ended early, in its 7-bit and its C1 form: the printable rest stays.
           {"Hallo\x1b[201~\ntouch x", "Hallo[201~ touch x", 1, 0, 1},
           {"Hallo\u009b201~\ntouch x", "Hallo201~ touch x", 1, 0, 1},
           {"Hallo\x15touch x\r", "Hallotouch x", 1, 0, 1},  // Ctrl+U would empty the line
           {"\x1b]0;title\x07Hallo\x1b[31mrot\x1b[0m", "]0;titleHallo[31mrot[0m", 0, 0, 4},
           {"a\x7f\x08\x0b\x0c\x1f\u0080\u009fb", "ab", 0, 0, 7},  // DEL, other C0, C1
           {"Hallo\0\ntouch x"s, "Hallo touch x", 1, 0, 1},
           // Not UTF-8: a lone 0x9B would be CSI to an 8-bit terminal.
           {"a\x9bz\xe2\x82", "az", 0, 0, 2},
       }) {
    TerminalLine made = one_line_plain_text(c.answer);
    EXPECT_EQ(made.text, c.line) << c.answer;
    EXPECT_EQ(made.line_breaks, c.line_breaks) << c.answer;
    EXPECT_EQ(made.tabs, c.tabs) << c.answer;
    EXPECT_EQ(made.removed, c.removed) << c.answer;
    EXPECT_EQ(made.changed(), made.text != c.answer) << c.answer;
  }
}

TEST(ControlCharacters, NulIsRemovedFromPastesAndCutFromTheEndOfCaptures) {
  EXPECT_EQ(without_nul("a\0b\0\0"s), "ab");
  EXPECT_EQ(count_nul("a\0b\0\0"s), 3u);
  EXPECT_EQ(without_nul("plain"), "plain");

  struct Case {
    std::string captured;
    std::string cut;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"Apa kabar?\0"s, "Apa kabar?"},
           {"Apa kabar?\0\0"s, "Apa kabar?"},
           {"a\0b"s, "a\0b"s},  // only the end is cut
           {"\0\0"s, ""},
           {"", ""},
       }) {
    EXPECT_EQ(cut_trailing_nuls(c.captured), c.cut);
  }
}

}  // namespace
}  // namespace kestro
