// An editor whose window also has a terminal panel, followed through a whole replace: the capture,
// the paste and the undo. Its process holds a pseudo-terminal for the panel; what has the focus
// inside the window decides the path.

#include "app/command_router.hpp"
#include "commands/selection_capture.hpp"
#include "desktop_fixture.hpp"

namespace kestro {
namespace {

constexpr WindowHandle kIde = 7;
constexpr ProcessId kIdeProcess = 70;

class EditorWithTerminalTest : public DesktopTest {
 protected:
  EditorWithTerminalTest() {
    add_program(kIde, kIdeProcess, "/usr/bin/geany", "Geany");
    desktop.set_pseudo_terminal_holder(kIdeProcess);
    desktop.set_foreground(kIde);
  }

  CapturedAnswer run(const std::string& command, Json args) {
    CapturedAnswer answer;
    PageCall call = make_call(app, command, std::move(args), answer);
    EXPECT_TRUE(command_router(call));
    app.run_tasks();
    return answer;
  }

  Json replace(const std::string& original, const std::string& result) {
    return Json{{"targetHwnd", kIde},
                {"text", result},
                {"pasteCombo", "auto"},
                {"undoOriginal", original},
                {"eraseInTerminal", true}};
  }
};

TEST_F(EditorWithTerminalTest, TheEditorsTextIsReplacedAndTheUndoPutsItBack) {
  desktop.publish_focus(kIdeProcess, FocusedRole::Text, "text");
  desktop.set_field(kIde, "Kata pertama. Selamat pagi, apa kabar?", 24);
  start_log();
  auto captured = capture_selected_text_from_app(app, false);
  ASSERT_TRUE(captured.ok()) << captured.error();
  EXPECT_EQ(captured.value()["text"], "Selamat pagi, apa kabar?");
  EXPECT_FALSE(desktop.calls_starting({"input ctrl↓ c↓"}).empty()) << "copied by Ctrl+C";

  ASSERT_TRUE(run("write_and_paste_to_app",
                  replace("Selamat pagi, apa kabar?", "Good morning, how are you?"))
                  .ok());
  EXPECT_EQ(desktop.field_text(kIde), "Kata pertama. Good morning, how are you?");

  desktop.advance_clock(2000);  // the undo asks the bus afresh
  EXPECT_EQ(run("undo_last_replace", Json::object()).value()["status"], "undone");
  EXPECT_EQ(desktop.field_text(kIde), "Kata pertama. Selamat pagi, apa kabar?");
  log();
}

TEST_F(EditorWithTerminalTest, ItsTerminalPanelWithTheFocusGetsTheTerminalPath) {
  desktop.publish_focus(kIdeProcess, FocusedRole::Terminal, "terminal");
  desktop.window(kIde).terminal = true;
  desktop.set_field(kIde, "$ Selamat pagi, apa kabar?", 24);
  start_log();
  auto captured = capture_selected_text_from_app(app, true);
  ASSERT_TRUE(captured.ok()) << captured.error();
  EXPECT_EQ(captured.value()["text"], "Selamat pagi, apa kabar?");
  EXPECT_EQ(desktop.calls_starting({"input"}),
            std::vector<std::string>{"input ctrl↑ alt↑ shift↑ lwin↑ rwin↑"})
      << "read from the primary selection, no key";

  desktop.set_field(kIde, "$ Selamat pagi, apa kabar?");  // the terminal shows its selection only
  ASSERT_TRUE(run("write_and_paste_to_app",
                  replace("Selamat pagi, apa kabar?", "Good morning, how are you?"))
                  .ok());
  EXPECT_EQ(desktop.field_text(kIde), "$ Good morning, how are you?");
  EXPECT_EQ(desktop.window(kIde).interrupts, 0);
  EXPECT_EQ(run("undo_last_replace", Json::object()).value()["reason"], "terminal");
  log();
}

}  // namespace
}  // namespace kestro
