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
      // st publishes nothing on the accessibility bus: only its names tell it from an editor.
      {"/usr/bin/st", "st-256color", "shift_insert:st"},
      {"/usr/bin/stterm", "", "shift_insert:stterm"},
      {"/opt/st/bin/mytool", "st-256color", "shift_insert:mytool"},
      {"/usr/bin/stellarium", "Stellarium", "ctrl_v:stellarium"},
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

// Holding a pseudo-terminal makes a program a terminal or an editor with a terminal panel (or one
// whose jobs run in one): what has the focus in the window decides, as the accessibility bus
// tells it. Where that cannot be told, the window gets the reading that sends no key and its
// focus is Unknown, which the paste engine answers by typing nothing over a selection.
TEST_F(TerminalDetectTest, APseudoTerminalHolderOnNoListIsJudgedByWhatHasTheFocus) {
  struct Case {
    const char* name;
    std::optional<FocusedRole> role;
    const char* role_name;
    bool silent;
    const char* answer;
    FocusedKind focus;
    const char* verdict;
  };
  const Case cases[] = {
      {"the terminal panel has the focus", FocusedRole::Terminal, "terminal", false,
       "shift_insert:geany", FocusedKind::Terminal,
       "holds a pseudo-terminal and the focus is on a terminal widget ('terminal'): treated as a "
       "console"},
      {"the editor's text has the focus", FocusedRole::Text, "text", false, "ctrl_v:geany",
       FocusedKind::Editor,
       "holds a pseudo-terminal, but the focus is on a text widget ('text'): treated as an "
       "ordinary application"},
      {"a button has the focus", FocusedRole::Other, "push button", false, "shift_insert:geany",
       FocusedKind::Unknown,
       "holds a pseudo-terminal and the focus is on a widget that is neither text nor a terminal "
       "('push button'): read from the primary selection without a key; nothing is erased in it "
       "and no selection pasted over"},
      {"not on the accessibility bus", std::nullopt, "", false, "shift_insert:geany",
       FocusedKind::Unknown,
       "holds a pseudo-terminal and what has the focus in it cannot be told (process 70 has not "
       "published its widgets on the accessibility bus): read from the primary selection without "
       "a key; nothing is erased in it and no selection pasted over"},
      {"the bus does not answer", FocusedRole::Text, "text", true, "shift_insert:geany",
       FocusedKind::Unknown,
       "holds a pseudo-terminal and what has the focus in it cannot be told (no answer on the "
       "accessibility bus within 300 ms): read from the primary selection without a key; nothing "
       "is erased in it and no selection pasted over"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDesktop fresh;
    fresh.add_window(7, 70).class_name = "Geany";
    fresh.set_process_image(70, "/usr/bin/geany");
    fresh.set_pseudo_terminal_holder(70);
    fresh.set_foreground(7);
    if (c.role) fresh.publish_focus(70, *c.role, c.role_name);
    fresh.silence_accessibility(c.silent);
    forget_remembered_focus();
    start_log();
    EXPECT_EQ(detect_terminal_target(fresh, 7), c.answer);
    auto lines = log();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1],
              std::string("[Kestro Terminal Detect] Window 7: process 'geany' ") + c.verdict);
    EXPECT_EQ(focused_kind(fresh, 7), c.focus);
  }
}

// Detection runs on every hotkey press: the bus is asked only where the names and the
// pseudo-terminal leave it open, and once for the several looks one press takes.
TEST_F(TerminalDetectTest, TheBusIsAskedOnlyWhereNamesAndPseudoTerminalLeaveItOpen) {
  add_program(7, 70, "/usr/bin/geany", "Geany");
  add_program(8, 80, "/usr/bin/mousepad", "Mousepad");
  add_program(9, 90, "/usr/bin/xterm", "XTerm");
  desktop.set_pseudo_terminal_holder(70);
  desktop.set_pseudo_terminal_holder(90);
  for (ProcessId pid : {70, 80, 90}) desktop.publish_focus(pid, FocusedRole::Text, "text");
  start_log();
  for (WindowHandle window : {7, 8, 9}) {
    desktop.set_foreground(window);
    (void)detect_terminal_target(desktop, window);
    (void)focused_kind(desktop, window);
  }
  EXPECT_EQ(
      desktop.calls_starting({"accessible", "pseudo-terminal"}),
      (std::vector<std::string>{"pseudo-terminal 70", "accessible focus 70", "pseudo-terminal 70",
                                "pseudo-terminal 80", "pseudo-terminal 80"}));
  desktop.set_foreground(7);
  desktop.advance_clock(1001);
  desktop.clear_records();
  EXPECT_EQ(focused_kind(desktop, 7), FocusedKind::Editor);
  EXPECT_EQ(desktop.calls_starting({"accessible"}),
            std::vector<std::string>{"accessible focus 70"});

  // Kestro's own windows are never taken for a terminal, nor asked about.
  desktop.set_own_pid(70);
  desktop.clear_records();
  EXPECT_EQ(detect_terminal_target(desktop, 7), "ctrl_v:geany");
  EXPECT_TRUE(desktop.calls_starting({"accessible"}).empty());
  log();
}

// Toolkits tell the focus only in their active window. A paste comes seconds after the capture,
// and the user may have gone to another window meanwhile: the paste brings the window back, and
// with it the focus to the widget it had, so the answer given while it was active stands.
TEST_F(TerminalDetectTest, AWindowNoLongerInFrontKeepsTheFocusLastSeenInIt) {
  add_program(7, 70, "/usr/bin/geany", "Geany");
  add_program(8, 80, "/usr/bin/mousepad", "Mousepad");
  desktop.set_pseudo_terminal_holder(70);
  desktop.publish_focus(70, FocusedRole::Terminal, "terminal");
  desktop.set_foreground(8);
  EXPECT_EQ(focused_kind(desktop, 7), FocusedKind::Unknown) << "never seen active";

  desktop.set_foreground(7);
  EXPECT_EQ(focused_kind(desktop, 7), FocusedKind::Terminal);
  desktop.set_foreground(8);
  desktop.advance_clock(5 * 60 * 1000);
  EXPECT_EQ(focused_kind(desktop, 7), FocusedKind::Terminal);
  desktop.advance_clock(6 * 60 * 1000);
  EXPECT_EQ(focused_kind(desktop, 7), FocusedKind::Unknown) << "too long ago";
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
