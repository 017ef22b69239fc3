#include "commands/selection_capture.hpp"

#include "app/command_router.hpp"
#include "desktop_fixture.hpp"

namespace kestro {
namespace {

constexpr WindowHandle kEditor = 7;
constexpr WindowHandle kTerminal = 8;
constexpr WindowHandle kConsole = 9;

class SelectionCaptureTest : public DesktopTest {
 protected:
  SelectionCaptureTest() {
    add_program(kEditor, 70, "/usr/bin/mousepad", "Mousepad");
    add_program(kTerminal, 80, "/usr/bin/lxterminal", "Lxterminal").terminal = true;
    add_program(kConsole, 90, "/usr/bin/xterm", "XTerm").terminal = true;
    desktop.set_foreground(kEditor);
  }

  Result<Json> capture(bool select_all_if_empty) {
    start_log();
    auto result = capture_selected_text_from_app(desktop, select_all_if_empty);
    lines = log();
    return result;
  }

  std::vector<std::string> key_batches() const { return desktop.calls_starting({"input"}); }

  std::vector<std::string> lines;
};

TEST_F(SelectionCaptureTest, ClearsAsksToCopyAndPollsUntilTheSelectionArrives) {
  desktop.set_field(kEditor, "hello world", 5);
  auto result = capture(false);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value(), (Json{{"text", "world"}, {"selectedAll", false}}));
  EXPECT_EQ(desktop.calls_starting({"input", "sleep", "message", "clipboard"}),
            (std::vector<std::string>{"input ctrl↑ alt↑ shift↑ lwin↑ rwin↑", "sleep 40", "sleep 40",
                                      "clipboard put ''", "sleep 30", "message 7 copy", "sleep 30",
                                      "input ctrl↓ c↓ c↑ ctrl↑", "sleep 50", "clipboard read"}));
  EXPECT_EQ(lines,
            std::vector<std::string>{"[Kestro Backend] Captured selection on attempt 1 (5 chars)"});
}

TEST_F(SelectionCaptureTest, ASeparateFocusedControlAndTheWindowAreBothAskedToCopy) {
  desktop.window(kEditor).focused_control = 71;
  desktop.set_field(kEditor, "x", 1);
  ASSERT_TRUE(capture(false).ok());
  EXPECT_EQ(desktop.calls_starting({"message"}),
            (std::vector<std::string>{"message 71 copy", "message 7 copy"}));
}

TEST_F(SelectionCaptureTest, CountsTheUntrimmedTextAndAnswersItTrimmed) {
  desktop.set_field(kEditor, "say  hello ", 8);
  auto result = capture(false);
  EXPECT_EQ(result.value()["text"], "hello");
  EXPECT_EQ(lines.back(), "[Kestro Backend] Captured selection on attempt 1 (8 chars)");
}

TEST_F(SelectionCaptureTest, KeepsPollingWhileTheCopyIsOnItsWay) {
  desktop.window(kEditor).copy_delay_ms = 120;
  desktop.set_field(kEditor, "late", 4);
  ASSERT_TRUE(capture(false).ok());
  EXPECT_EQ(lines.back(), "[Kestro Backend] Captured selection on attempt 3 (4 chars)");
}

TEST_F(SelectionCaptureTest, BlankOrNoSelectionAnswersNoSelectionAfterEveryAttempt) {
  for (std::size_t selected : {0u, 3u}) {  // nothing, or only blanks and a line break
    desktop.set_field(kEditor, "a \n\t", selected);
    std::size_t first = desktop.calls().size();
    auto result = capture(false);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), kNoSelectionError);
    auto sleeps = sleeps_after(first);
    EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 50u), 24) << selected;
  }
}

// A clipboard that could not be cleared still holds the user's old text: that text must not be
// taken for the selection, or it would be translated and pasted over the document.
TEST_F(SelectionCaptureTest, AnOldClipboardTextIsNeverTakenForTheSelection) {
  desktop.external_copy("yesterday's password");
  desktop.fail_clipboard_put();
  desktop.set_field(kEditor, "nothing selected");
  auto result = capture(false);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), kNoSelectionError);
  EXPECT_TRUE(desktop.calls_starting({"clipboard read"}).empty());

  desktop.set_field(kEditor, "fresh", 5);  // a real copy still counts
  EXPECT_EQ(capture(false).value()["text"], "fresh");
}

TEST_F(SelectionCaptureTest, WholeFieldFallbackInAnEditor) {
  desktop.set_field(kEditor, "  the whole field ");
  auto result = capture(true);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value(), (Json{{"text", "the whole field"}, {"selectedAll", true}}));
  EXPECT_EQ(key_batches(), (std::vector<std::string>{
                               "input ctrl↑ alt↑ shift↑ lwin↑ rwin↑", "input ctrl↓ c↓ c↑ ctrl↑",
                               "input ctrl↓ a↓ a↑ ctrl↑", "input ctrl↑ alt↑ shift↑ lwin↑ rwin↑",
                               "input ctrl↓ c↓ c↑ ctrl↑", "input right↓ right↑"}));
  EXPECT_TRUE(contains(lines, "[Kestro Backend] Nothing selected: selecting the whole field"));
  EXPECT_TRUE(contains(lines,
                       "[Kestro Terminal Detect] HWND 7: process='mousepad', "
                       "class='mousepad', title='/usr/bin/mousepad window'"));
  // The first capture gave up after 10 attempts, the second found the text at once.
  EXPECT_EQ(std::count(desktop.sleeps().begin(), desktop.sleeps().end(), 50u), 11);
  EXPECT_EQ(desktop.selected_text(kEditor), "");  // collapsed to the end
  EXPECT_EQ(desktop.window(kEditor).caret, 18u);
}

TEST_F(SelectionCaptureTest, WholeFieldLimitIsFourThousandCharacters) {
  for (std::size_t size : {4000u, 4001u}) {
    desktop.set_field(kEditor, std::string(size - 1, 'x') + "é");
    auto result = capture(true);
    if (size == 4000) {
      ASSERT_TRUE(result.ok());
      EXPECT_EQ(result.value()["selectedAll"], true);
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(),
                "Nothing was selected, and the whole field is longer than 4000 characters. "
                "Select the text to translate, then press the hotkey.");
    }
    EXPECT_EQ(key_batches().back(), "input right↓ right↑") << size;
  }
}

TEST_F(SelectionCaptureTest, TerminalsGetNoCtrlCAndNoSelectAll) {
  desktop.set_foreground(kTerminal);
  desktop.set_field(kTerminal, "$ make");
  auto result = capture(true);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), kNoSelectionError);
  EXPECT_EQ(key_batches(), (std::vector<std::string>{"input ctrl↑ alt↑ shift↑ lwin↑ rwin↑",
                                                     "input ctrl↓ shift↓ c↓ c↑ shift↑ ctrl↑"}));
  EXPECT_EQ(desktop.window(kTerminal).interrupts, 0);
  EXPECT_EQ(std::count(desktop.sleeps().begin(), desktop.sleeps().end(), 50u), 10);
}

TEST_F(SelectionCaptureTest, AModernTerminalCopiesWithCtrlShiftC) {
  desktop.set_foreground(kTerminal);
  desktop.set_field(kTerminal, "$ echo bonjour", 7);
  EXPECT_EQ(capture(false).value()["text"], "bonjour");
  EXPECT_EQ(desktop.window(kTerminal).interrupts, 0);
}

TEST_F(SelectionCaptureTest, AClassicConsoleIsReadFromItsPrimarySelectionWithoutKeystrokes) {
  desktop.set_foreground(kConsole);
  desktop.set_primary_owner(90, "ls -la");
  EXPECT_EQ(capture(false).value()["text"], "ls -la");
  EXPECT_EQ(key_batches(), std::vector<std::string>{"input ctrl↑ alt↑ shift↑ lwin↑ rwin↑"});

  // Another program's selection is not the console's.
  desktop.set_primary_owner(70, "from the editor");
  auto other = capture(false);
  ASSERT_FALSE(other.ok());
  EXPECT_TRUE(desktop.calls_starting({"primary read"}).size() == 1);
}

TEST_F(SelectionCaptureTest, TheCommandTakesAnAbsentOrNullFlagAsFalse) {
  for (const char* args : {"{}", R"({"selectAllIfEmpty": null})"}) {
    desktop.set_field(kEditor, "no selection here");
    CapturedAnswer answer;
    PageCall call =
        make_call(app, "capture_selected_text_from_app", parse_json(args).value(), answer);
    start_log();
    command_router(call);
    log();
    EXPECT_EQ(answer.error(), kNoSelectionError) << args;
    EXPECT_TRUE(desktop.calls_starting({"input ctrl↓ a↓"}).empty()) << args;
  }
}

}  // namespace
}  // namespace kestro
