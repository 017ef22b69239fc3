#include "commands/typed_line_end.hpp"

#include "desktop_fixture.hpp"

namespace kestro {
namespace {

constexpr WindowHandle kTerminal = 8;

class TypedLineEndTest : public DesktopTest {};

// The text a terminal publishes breaks its rows where the screen does, also inside a typed line
// too long for one row; the selection and the erase count know nothing of those breaks.
TEST_F(TypedLineEndTest, TheTextBeforeTheCursorIsComparedWithoutRowBreaks) {
  struct Case {
    const char* shown;  // the terminal's text up to its cursor
    const char* erased;
    bool confirmed;
  };
  const Case cases[] = {
      {"$ echo Selamat pagi, apa kabar?", "Selamat pagi, apa kabar?", true},
      {"$ echo Selamat pagi, apa\n kabar?", "Selamat pagi, apa kabar?", true},  // wrapped
      {"$ printf 'a\nb", "a\r\nb", true},  // a line break the user typed
      {"$ echo Selamat pagi, apa kabar?", "Selamat pagi, apa kabar", false},  // one short
      {"$ echo Selamat pagi  ", "Selamat pagi", false},  // blanks typed after the selection
      {"output line\n$ ", "output line", false},         // a line of output above the prompt
  };
  add_program(kTerminal, 80, "/usr/bin/lxterminal", "Lxterminal").terminal = true;
  desktop.publish_focus(80, FocusedRole::Terminal, "terminal");
  desktop.set_foreground(kTerminal);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    desktop.set_field(kTerminal, c.shown);
    EXPECT_EQ(check_typed_line_end(desktop, kTerminal, c.erased, HeldSelection{}).confirmed,
              c.confirmed);
  }
}

// A terminal just started (or a busy machine) answers its first question late: without its text a
// selection that is the typed line would be refused, so the answer is waited for, within limits.
TEST_F(TypedLineEndTest, AnAnswerThatComesLateIsWaitedForWithinLimits) {
  struct Case {
    std::uint64_t late_ms;
    bool confirmed;
  };
  const Case cases[] = {{400, true}, {5000, false}};
  add_program(kTerminal, 80, "/usr/bin/lxterminal", "Lxterminal").terminal = true;
  desktop.publish_focus(80, FocusedRole::Terminal, "terminal");
  desktop.set_foreground(kTerminal);
  desktop.set_field(kTerminal, "$ echo Selamat pagi, apa kabar?");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.late_ms);
    forget_remembered_focus();
    desktop.advance_clock(10'000);
    desktop.answer_late(c.late_ms);
    std::uint64_t before = desktop.monotonic_now_ms();
    EXPECT_EQ(check_typed_line_end(desktop, kTerminal, "Selamat pagi, apa kabar?", HeldSelection{})
                  .confirmed,
              c.confirmed);
    EXPECT_LE(desktop.monotonic_now_ms() - before, 300u + 1500u + 25u);
  }
}

}  // namespace
}  // namespace kestro
