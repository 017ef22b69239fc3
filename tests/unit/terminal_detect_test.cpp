#include "commands/terminal_detect.hpp"

#include "app/command_router.hpp"
#include "desktop_fixture.hpp"

namespace kestro {
namespace {

class TerminalDetectTest : public DesktopTest {
 protected:
  std::string detect(const std::string& image, const std::string& window_class) {
    FakeDesktop fresh;
    fresh.add_window(9, 90).class_name = window_class;
    if (!image.empty()) fresh.set_process_image(90, image);
    return detect_terminal_target(fresh, 9);
  }
};

TEST_F(TerminalDetectTest, RulesInOrderThenTheX11Terminals) {
  struct Case {
    const char* image;
    const char* window_class;
    const char* answer;
  };
  const Case cases[] = {
      {"C:\\Program Files\\WindowsApps\\WindowsTerminal.exe", "",
       "ctrl_shift_v:windowsterminal.exe"},
      {"C:\\Windows\\System32\\cmd.exe", "", "shift_insert:cmd.exe"},
      {"C:\\tools\\Alacritty.exe", "", "ctrl_shift_v:alacritty.exe"},
      {"/usr/bin/wezterm-gui", "", "ctrl_shift_v:wezterm-gui"},
      {"/opt/mykittyterm", "", "ctrl_shift_v:mykittyterm"},           // a substring test
      {"C:\\apps\\kitty-cmd.exe", "", "ctrl_shift_v:kitty-cmd.exe"},  // rule 4 before rule 6
      {"C:\\x\\app.exe", "CASCADIA_HOSTING_WINDOW_CLASS", "ctrl_v:app.exe"},
      {"C:\\x\\app.exe", "CASCADIA_HOST_WINDOW_CLASS", "ctrl_shift_v:app.exe"},
      {"C:\\Windows\\powershell.exe", "", "shift_insert:powershell.exe"},
      {"C:\\Windows\\conhost.exe", "", "shift_insert:conhost.exe"},
      {"C:\\cygwin\\bin\\mintty.exe", "", "shift_insert:mintty.exe"},
      {"C:\\git\\bin\\bash.exe", "", "shift_insert:bash.exe"},
      {"C:\\PowerShell\\7\\pwsh.exe", "", "ctrl_v:pwsh.exe"},
      {"C:\\PowerShell\\7\\pwsh.exe", "ConsoleWindowClass", "shift_insert:pwsh.exe"},
      {"", "ConsoleWindowClass", "shift_insert:"},  // a process that cannot be opened
      {"cmd.exe", "", "shift_insert:cmd.exe"},      // no separator: the whole path is the name
      {"C:\\ÄPPS\\ÜBER.EXE", "", "ctrl_v:über.exe"},
      // X11: exact names of the process image or of the window class.
      {"/usr/bin/xterm", "XTerm", "shift_insert:xterm"},
      {"/usr/bin/xterm", "UXTerm", "shift_insert:xterm"},
      {"/usr/bin/urxvt", "URxvt", "shift_insert:urxvt"},
      {"/usr/bin/lxterminal", "Lxterminal", "ctrl_shift_v:lxterminal"},  // contains "xterm"
      {"/usr/libexec/gnome-terminal-server", "Gnome-terminal",
       "ctrl_shift_v:gnome-terminal-server"},
      {"/usr/bin/xfce4-terminal", "Xfce4-terminal", "ctrl_shift_v:xfce4-terminal"},
      {"/usr/bin/python3.11", "Terminator", "ctrl_shift_v:python3.11"},  // a script: by class
      {"/usr/bin/konsole", "konsole", "ctrl_shift_v:konsole"},
      {"/usr/bin/foot", "foot", "ctrl_shift_v:foot"},
      {"/usr/bin/tilix", "Tilix", "ctrl_shift_v:tilix"},
      {"/usr/bin/mousepad", "Mousepad", "ctrl_v:mousepad"},
      {"/usr/bin/xtermish", "Xtermish", "ctrl_v:xtermish"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detect(c.image, c.window_class), c.answer) << c.image << " / " << c.window_class;
  }
}

TEST_F(TerminalDetectTest, LogsWhatItReadWithTheSignedHandle) {
  add_program(-5, 70, "/usr/bin/XTerm", "XTerm").title = "Bash: ~/src";
  start_log();
  TerminalTarget target = detect_terminal(desktop, -5);
  EXPECT_EQ(log(), std::vector<std::string>{"[Kestro Terminal Detect] Window -5: process='xterm', "
                                            "class='xterm', title='Bash: ~/src'"});
  EXPECT_EQ(target.kind, TerminalKind::ClassicConsole);
  EXPECT_EQ(target.combo, "shift_insert");
}

TEST_F(TerminalDetectTest, NoWindowReadsNothingAndIsAnOrdinaryApplication) {
  start_log();
  EXPECT_EQ(detect_terminal_target(desktop, 0), "ctrl_v:");
  EXPECT_EQ(log(), std::vector<std::string>{
                       "[Kestro Terminal Detect] Window 0: process='', class='', title=''"});
  EXPECT_TRUE(desktop.calls().empty());
  EXPECT_EQ(detect_terminal_target(desktop, 4242), "ctrl_v:");  // gone: empty texts as well
}

// A terminal on no list is known by the pseudo-terminal master its process holds, and pasted
// the console's way; the name list decides first, without looking at any process.
TEST_F(TerminalDetectTest, ATerminalOnNoListIsKnownByItsPseudoTerminal) {
  add_program(7, 70, "/usr/bin/stterm", "st-256color").title = "st";
  add_program(8, 80, "/usr/bin/mousepad", "Mousepad");
  add_program(9, 90, "/usr/bin/xterm", "XTerm");
  desktop.set_pseudo_terminal_holder(70);
  desktop.set_pseudo_terminal_holder(90);
  start_log();
  EXPECT_EQ(detect_terminal_target(desktop, 7), "shift_insert:stterm");
  EXPECT_EQ(detect_terminal_target(desktop, 8), "ctrl_v:mousepad");
  EXPECT_EQ(detect_terminal_target(desktop, 9), "shift_insert:xterm");
  auto lines = log();
  EXPECT_TRUE(contains(lines,
                       "[Kestro Terminal Detect] Window 7: process 'stterm' holds a pseudo-terminal: "
                       "treated as a console"));
  EXPECT_EQ(lines.size(), 4u);
  EXPECT_EQ(desktop.calls_starting({"pseudo-terminal"}),
            (std::vector<std::string>{"pseudo-terminal 70", "pseudo-terminal 80"}));

  // Kestro's own windows are never taken for a terminal.
  desktop.set_own_pid(80);
  desktop.set_pseudo_terminal_holder(80);
  start_log();
  EXPECT_EQ(detect_terminal_target(desktop, 8), "ctrl_v:mousepad");
  log();
}

TEST_F(TerminalDetectTest, TheCommandAnswersComboColonProcess) {
  add_program(7, 70, "/usr/bin/xterm", "XTerm");
  CapturedAnswer answer;
  PageCall call = make_call(app, "detect_terminal_target", Json{{"targetHwnd", 7}}, answer);
  start_log();
  ASSERT_TRUE(command_router(call));
  log();
  EXPECT_EQ(answer.value(), Json("shift_insert:xterm"));
}

}  // namespace
}  // namespace kestro
