#include "core/text.hpp"

#include <initializer_list>

#include "core/backspace_stops.hpp"
#include "core/caret_stops.hpp"

#include <gtest/gtest.h>

namespace kestro {
namespace {

TEST(Text, CountsCodePointsNotBytes) {
  EXPECT_EQ(count_code_points(""), 0u);
  EXPECT_EQ(count_code_points("abc"), 3u);
  EXPECT_EQ(count_code_points("wörld"), 5u);
  EXPECT_EQ(count_code_points("a😀b"), 3u);  // four bytes, two UTF-16 units, one character
  EXPECT_EQ(count_code_points("a\r\nb"), 4u);
  EXPECT_EQ(count_keystroke_chars("a\r\nb"), 3u);  // the line break is one keystroke
  EXPECT_EQ(count_keystroke_chars("a\r\r\n\nb"), 5u);
}

TEST(Text, CaretStopsAreCharactersAsTheUserSeesThem) {
  struct Case {
    const char* text;
    std::size_t stops;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"", 0},
           {"abc", 3},
           {"a\r\nb", 3},                                      // CR LF: one stop
           {"cafe\u0301", 4},                                  // accent of its own
           {"\U0001F44D\U0001F3FD", 1},                        // emoji with a skin tone
           {"\U0001F469\u200D\U0001F469\u200D\U0001F467", 1},  // family joined by ZWJ
           {"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7", 2},    // two flags
           {"\xff\xfe", 2},                                    // invalid bytes: one each
       }) {
    EXPECT_EQ(count_caret_stops(c.text), c.stops) << c.text;
  }
}

TEST(Text, BackspacesEraseACharacterWithTheZeroWidthOnesAfterIt) {
  struct Case {
    const char* text;
    std::size_t backspaces;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"", 0},
           {"a\r\nb\nc", 5},                             // a line break: one each
           {"cafe\u0301", 4},                            // the accent goes with its e
           {"\u0928\u092e\u0938\u094d\u0924\u0947", 4},  // virama, vowel sign e
           {"\u0915\u093e", 2},                          // a spacing vowel sign: its own
           {"a\U0001F469\u200D\U0001F4BBb", 4},          // the joiner goes with the woman
           {"\u2764\uFE0F", 1},                          // variation selector
           {"ok\U0001F44D\U0001F3FD", 4},                // a skin tone has width
           {"\u4f60\u597d", 2},                          // wide, one each
           {"\u1100\u1161\u11A8", 1},                    // decomposed Hangul syllable
           {"soft\u00ADhyphen", 11},                     // the soft hyphen has width
           {"\u0301x", 1},                               // leading accent: not counted
           {"\xff\xfe", 2},                              // invalid bytes: one each
       }) {
    EXPECT_EQ(count_backspace_stops(c.text), c.backspaces) << c.text;
  }
}

TEST(Text, CrLfBecomesLfAndLoneCarriageReturnsStay) {
  EXPECT_EQ(crlf_to_lf("a\r\nb\rc\n\r\n"), "a\nb\rc\n\n");
  EXPECT_EQ(crlf_to_lf("\r"), "\r");
}

TEST(Text, TrimsUnicodeWhiteSpaceAtBothEnds) {
  EXPECT_EQ(trim_unicode_space("  hello "), "hello");
  EXPECT_EQ(trim_unicode_space("\u00a0\u3000a b\u2029\t\n"), "a b");
  EXPECT_EQ(trim_unicode_space("\u200bx"), "\u200bx");  // a zero-width space is no White_Space
  EXPECT_TRUE(is_blank(" \r\n\t\u00a0"));
  EXPECT_FALSE(is_blank(" . "));
}

TEST(Text, LowerCasesUnicodeWhateverTheLocale) {
  EXPECT_EQ(to_lower_unicode("WindowsTerminal.EXE"), "windowsterminal.exe");
  EXPECT_EQ(to_lower_unicode("ÄÖÜ ΣΑΣ Жук"), "äöü σασ жук");
}

// The positions and lengths follow the usual "valid up to / error length" rules.
TEST(Text, FindsTheFirstUtf8ProblemAndDescribesIt) {
  struct Case {
    std::string bytes;
    const char* expected;  // nullptr: valid
  };
  const Case cases[] = {
      {"plain é 😀", nullptr},
      {"\xff", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"ab\xc3", "incomplete utf-8 byte sequence from index 2"},
      {"\xe2\x28\xa1", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"x\xe2\x82", "incomplete utf-8 byte sequence from index 1"},
      {"\xf0\x9f\x98", "incomplete utf-8 byte sequence from index 0"},
      {"\xf0\x9f\x28\x80", "invalid utf-8 sequence of 2 bytes from index 0"},
      {"ok\xf0\x9f\x98\x28", "invalid utf-8 sequence of 3 bytes from index 2"},
      {"\xed\xa0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},      // a surrogate
      {"\xc0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},          // overlong
      {"\xf4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // past U+10FFFF
      {"\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
  };
  for (const auto& c : cases) {
    auto problem = find_utf8_problem(c.bytes);
    if (c.expected == nullptr) {
      EXPECT_FALSE(problem.has_value()) << c.bytes;
    } else {
      ASSERT_TRUE(problem.has_value()) << c.expected;
      EXPECT_EQ(describe_utf8_problem(*problem), c.expected);
    }
  }
}

}  // namespace
}  // namespace kestro
