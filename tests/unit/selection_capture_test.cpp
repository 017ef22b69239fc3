#include "commands/selection_capture.hpp"

#include "app/command_router.hpp"
#include "desktop_fixture.hpp"

namespace kestro {
namespace {

constexpr WindowHandle kEditor = 7;
constexpr WindowHandle kTerminal = 8;
constexpr WindowHandle kConsole = 9;
constexpr WindowHandle kUnlistedTerminal = 10;  // st: on no name list
constexpr WindowHandle kGvim = 11;
constexpr WindowHandle kEmacs = 12;
constexpr WindowHandle kKwrite = 13;
constexpr WindowHandle kModalEditor = 14;  // an editor on no list whose copy key acts like gvim's

class SelectionCaptureTest : public DesktopTest {
 protected:
  SelectionCaptureTest() {
    add_program(kEditor, 70, "/usr/bin/mousepad", "Mousepad");
    add_program(kTerminal, 80, "/usr/bin/lxterminal", "Lxterminal").terminal = true;
    add_program(kConsole, 90, "/usr/bin/xterm", "XTerm").terminal = true;
    add_program(kUnlistedTerminal, 100, "/usr/bin/stterm", "st-256color").terminal = true;
    desktop.set_pseudo_terminal_holder(100);
    auto& gvim = add_program(kGvim, 110, "/usr/bin/vim.gtk3", "Gvim");
    gvim.copy_key_ends_selection = true;
    gvim.ctrl_v_pastes = false;
    auto& emacs = add_program(kEmacs, 120, "/usr/bin/emacs-gtk", "Emacs");
    emacs.ctrl_c_is_prefix = true;
    emacs.ctrl_v_pastes = false;
    add_program(kKwrite, 130, "/usr/bin/kwrite", "kwrite").copies_line_without_selection = true;
    add_program(kModalEditor, 140, "/usr/bin/modal-editor", "Modal").copy_key_ends_selection = true;
    desktop.set_foreground(kEditor);
  }

  Result<Json> capture(bool select_all_if_empty) {
    start_log();
    auto result = capture_selected_text_from_app(app, select_all_if_empty);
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

// A word processor offers its text/plain with a terminating NUL: the provider got "…kabar?\0",
// and the undo counted one character more than the document had.
TEST_F(SelectionCaptureTest, TheNulsAtTheEndOfACopiedTextAreCutBeforeItIsCounted) {
  using namespace std::string_literals;
  desktop.set_field(kEditor, "Apa kabar?\0\0"s, 12);
  auto result = capture(false);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value()["text"], "Apa kabar?");
  EXPECT_EQ(lines.back(), "[Kestro Backend] Captured selection on attempt 1 (10 chars)");
}

TEST_F(SelectionCaptureTest, KeepsPollingWhileTheCopyIsOnItsWay) {
  desktop.window(kEditor).copy_delay_ms = 120;
  desktop.set_field(kEditor, "late", 4);
  ASSERT_TRUE(capture(false).ok());
  EXPECT_EQ(lines.back(), "[Kestro Backend] Captured selection on attempt 3 (4 chars)");
}

// With nothing selected, "No text selected" comes as soon as it is known: the window has copied
// only blank text, or has handled the copy keys without copying while holding no primary
// selection. A program that copies after it has read the keys (a browser's page) holds the
// primary selection while something is selected, and one that says nothing about its keys may be
// slow: both are waited for through every attempt.
TEST_F(SelectionCaptureTest, NoSelectionIsSaidOnceKnownAndWaitedForWhereACopyMayStillCome) {
  struct Case {
    const char* what;
    std::size_t selected;  // of "a \n\t", at its end
    bool holds_primary;
    bool answers_pings;
    long polls;
    const char* line;
  };
  const Case cases[] = {
      {"nothing selected", 0, false, true, 1,
       "[Kestro Backend] Nothing selected: window 7 handled the copy keys without copying and "
       "holds no primary selection"},
      {"only blanks and a line break selected", 3, true, true, 1,
       "[Kestro Backend] Nothing selected: window 7 copied blank text"},
      {"nothing selected, an earlier selection in the primary", 0, true, true, 24, nullptr},
      {"nothing selected, says nothing about its keys", 0, false, false, 24, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    desktop.set_primary_owner(0, "");
    desktop.window(kEditor).answers_pings = c.answers_pings;
    desktop.set_field(kEditor, "a \n\t", c.selected);
    if (c.holds_primary) desktop.set_primary_owner(70, "a");
    std::size_t first = desktop.calls().size();
    auto result = capture(false);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), kNoSelectionError);
    auto sleeps = sleeps_after(first);
    EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 50u), c.polls);
    if (c.line != nullptr) {
      EXPECT_EQ(lines.back(), c.line);
    }
  }
}

// A program that copies some time after it has read the copy keys, while holding the primary
// selection of what it has selected, is never cut short.
TEST_F(SelectionCaptureTest, ACopyThatComesLateFromAProgramHoldingThePrimaryIsWaitedFor) {
  desktop.window(kEditor).copy_delay_ms = 900;
  desktop.set_field(kEditor, "a late page", 4);
  auto result = capture(false);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value()["text"], "page");
  EXPECT_EQ(lines.back(), "[Kestro Backend] Captured selection on attempt 18 (4 chars)");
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

TEST_F(SelectionCaptureTest, AClipboardManagerFillingTheClearedClipboardBackIsNoCopy) {
  // xclipboard (and Klipper or Parcellite when told to keep the clipboard from being empty)
  // answers the clear by putting its own older text back at once.
  desktop.keep_clipboard_filled("what was copied yesterday", 5);
  desktop.set_field(kEditor, "nothing selected");
  auto result = capture(false);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), kNoSelectionError);

  desktop.set_field(kEditor, "fresh", 5);  // a real copy still counts
  EXPECT_EQ(capture(false).value()["text"], "fresh");
}

// Keys that take 6 ms to be handled shorten the waits after them by as much: the window still
// has every prescribed millisecond after the keys went out.
TEST_F(SelectionCaptureTest, TheWaitsAfterTheKeysCountFromWhenTheyWentOut) {
  desktop.set_field(kEditor, "hello world", 5);
  desktop.input_takes(6);
  auto result = capture(false);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(desktop.calls_starting({"input", "sleep", "message", "clipboard"}),
            (std::vector<std::string>{"input ctrl↑ alt↑ shift↑ lwin↑ rwin↑", "sleep 34", "sleep 40",
                                      "clipboard put ''", "sleep 30", "message 7 copy", "sleep 30",
                                      "input ctrl↓ c↓ c↑ ctrl↑", "sleep 44", "clipboard read"}));
}

TEST_F(SelectionCaptureTest, WholeFieldFallbackInAnEditor) {
  desktop.set_field(kEditor, "  the whole field ");
  auto result = capture(true);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value(), (Json{{"text", "the whole field"},
                                  {"selectedAll", true},
                                  {"leading", "  "},
                                  {"trailing", " "}}));
  EXPECT_EQ(key_batches(), (std::vector<std::string>{
                               "input ctrl↑ alt↑ shift↑ lwin↑ rwin↑", "input ctrl↓ c↓ c↑ ctrl↑",
                               "input ctrl↓ a↓ a↑ ctrl↑", "input ctrl↑ alt↑ shift↑ lwin↑ rwin↑",
                               "input ctrl↓ c↓ c↑ ctrl↑", "input right↓ right↑"}));
  EXPECT_TRUE(contains(lines, "[Kestro Backend] Nothing selected: selecting the whole field"));
  EXPECT_TRUE(contains(lines,
                       "[Kestro Terminal Detect] Window 7: process='mousepad', "
                       "class='mousepad', title='/usr/bin/mousepad window'"));
  // The first capture knew at its first look that nothing was selected, the second found the
  // text at once.
  EXPECT_EQ(std::count(desktop.sleeps().begin(), desktop.sleeps().end(), 50u), 2);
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

// Nothing is ever sent to a terminal without a selection: its copy key may reach the program
// as ^C (a smart-copy terminal passes it on when nothing is selected), Ctrl+A and the arrow keys
// would be typed into the shell. A console that was clicked into after it took the primary
// selection shows none, although it still holds it.
TEST_F(SelectionCaptureTest, ATerminalWithoutASelectionGetsNoKeyAndAnswersNoSelection) {
  desktop.window(kTerminal).smart_copy = true;
  enum class Before { NothingSelected, AnotherProgramSelected, ClickedAfterSelecting };
  struct Case {
    WindowHandle terminal;
    Before before;
  };
  const Case cases[] = {
      {kTerminal, Before::NothingSelected},
      {kTerminal, Before::AnotherProgramSelected},
      {kTerminal, Before::ClickedAfterSelecting},
      {kConsole, Before::NothingSelected},
      {kConsole, Before::AnotherProgramSelected},
      {kConsole, Before::ClickedAfterSelecting},
      {kUnlistedTerminal, Before::NothingSelected},
      {kUnlistedTerminal, Before::ClickedAfterSelecting},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "window " << c.terminal << ", case " << static_cast<int>(c.before));
    desktop.set_foreground(c.terminal);
    desktop.set_field(c.terminal, "$ sleep 100");
    desktop.set_primary_owner(0, "");
    if (c.before == Before::AnotherProgramSelected) desktop.set_field(kEditor, "other text", 4);
    if (c.before == Before::ClickedAfterSelecting) {
      desktop.set_field(c.terminal, "$ make all", 3);
      desktop.click_in(c.terminal);
    }
    desktop.clear_records();
    for (bool select_all : {false, true}) {
      auto result = capture(select_all);
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), kNoSelectionError);
      EXPECT_TRUE(contains(lines, "[Kestro Backend] The terminal holds no selection"));
    }
    EXPECT_EQ(key_batches(), (std::vector<std::string>{"input ctrl↑ alt↑ shift↑ lwin↑ rwin↑",
                                                       "input ctrl↑ alt↑ shift↑ lwin↑ rwin↑"}));
    EXPECT_EQ(desktop.window(c.terminal).interrupts, 0);
    EXPECT_EQ(desktop.field_text(c.terminal),
              c.before == Before::ClickedAfterSelecting ? "$ make all" : "$ sleep 100");
    // No key was sent, so nothing can come: it is said at once.
    EXPECT_EQ(std::count(desktop.sleeps().begin(), desktop.sleeps().end(), 50u), 0);
  }
}

// A terminal is read from its primary selection without any keystroke, and the text is left on
// the clipboard (privately) as after any capture. A click before the selection was made does
// not make it stale.
TEST_F(SelectionCaptureTest, ATerminalIsReadFromItsPrimarySelectionAndLeavesItOnTheClipboard) {
  desktop.window(kTerminal).smart_copy = true;
  for (WindowHandle terminal : {kTerminal, kConsole, kUnlistedTerminal}) {
    SCOPED_TRACE(terminal);
    desktop.set_foreground(terminal);
    desktop.click_in(terminal);
    desktop.set_field(terminal, "$ ls -la", 6);
    desktop.clear_records();
    EXPECT_EQ(capture(false).value()["text"], "ls -la");
    EXPECT_EQ(key_batches(), std::vector<std::string>{"input ctrl↑ alt↑ shift↑ lwin↑ rwin↑"});
    EXPECT_EQ(desktop.clipboard_text(), "ls -la");
    EXPECT_EQ(desktop.clipboard_owner(), kMainWindow);
    EXPECT_TRUE(
        desktop.clipboard_markers().contains("ExcludeClipboardContentFromMonitorProcessing"));
    EXPECT_EQ(desktop.window(terminal).interrupts, 0);
  }
}

// The white space cut from an editor's selection is answered beside the text, so that the result
// can go back over the whole selection without joining lines; a terminal's is not.
TEST_F(SelectionCaptureTest, AnEditorsSelectionAnswersTheWhiteSpaceCutFromItsEnds) {
  desktop.set_field(kEditor, "one\n  two\n", 6);  // "  two\n", as Shift+Down selects it
  EXPECT_EQ(capture(false).value(),
            (Json{{"text", "two"}, {"selectedAll", false}, {"leading", "  "}, {"trailing", "\n"}}));
  desktop.set_field(kEditor, "plain", 5);
  EXPECT_EQ(capture(false).value(), (Json{{"text", "plain"}, {"selectedAll", false}}));

  desktop.set_foreground(kConsole);
  desktop.click_in(kConsole);
  desktop.set_field(kConsole, "$ ls -la\n", 7);  // xterm's line selection ends in a line break
  EXPECT_EQ(capture(false).value(), (Json{{"text", "ls -la"}, {"selectedAll", false}}));
}

// Where the system has no primary selection, a modern terminal gets its copy key, never Ctrl+C.
TEST_F(SelectionCaptureTest, WithoutAPrimarySelectionAModernTerminalCopiesWithCtrlShiftC) {
  desktop.set_has_primary_selection(false);
  desktop.set_foreground(kTerminal);
  desktop.set_field(kTerminal, "$ echo bonjour", 7);
  EXPECT_EQ(capture(false).value()["text"], "bonjour");
  EXPECT_EQ(key_batches().back(), "input ctrl↓ shift↓ c↓ c↑ shift↑ ctrl↑");
  EXPECT_EQ(desktop.window(kTerminal).interrupts, 0);
}

// A Wayland window in front of an X11 program: the keyboard focus is on no window, so no key
// can copy anything, and the clipboard (shared with that window) must not be cleared for nothing.
TEST_F(SelectionCaptureTest, WhereKeysReachNoWindowNothingIsSentAndTheClipboardIsKept) {
  for (bool select_all_if_empty : {false, true}) {
    SCOPED_TRACE(select_all_if_empty);
    desktop.clear_records();
    desktop.set_foreground(0);
    desktop.set_keyboard_nowhere(true);
    desktop.external_copy("the user's own copy");
    auto result = capture(select_all_if_empty);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), kNoReachableWindowError);
    EXPECT_EQ(desktop.clipboard_text(), "the user's own copy");
    EXPECT_TRUE(key_batches().empty());
    EXPECT_EQ(lines, std::vector<std::string>{
                         "[Kestro Backend] No window has the keyboard focus: nothing was copied"});
  }
}

// An open menu in the editor holds the keyboard: the copy keys (or a select-all) would go to
// the menu, and the user's clipboard must not be cleared for nothing.
TEST_F(SelectionCaptureTest, AKeyboardHeldByAnotherProgramGetsNoKeysAndTheClipboardIsKept) {
  for (bool select_all_if_empty : {false, true}) {
    SCOPED_TRACE(select_all_if_empty);
    desktop.clear_records();
    desktop.set_field(kEditor, "hello world", 5);
    desktop.set_keyboard_held_elsewhere(true);
    desktop.external_copy("the user's own copy");
    auto result = capture(select_all_if_empty);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), kCaptureKeyboardHeldError);
    EXPECT_EQ(desktop.clipboard_text(), "the user's own copy");
    EXPECT_TRUE(desktop.calls_starting({"input ctrl↓"}).empty()) << "no copy or select-all keys";
  }
}

TEST_F(SelectionCaptureTest, TheCommandTakesAnAbsentOrNullFlagAsFalse) {
  for (const char* args : {"{}", R"({"selectAllIfEmpty": null})"}) {
    desktop.set_field(kEditor, "no selection here");
    CapturedAnswer answer;
    PageCall call =
        make_call(app, "capture_selected_text_from_app", parse_json(args).value(), answer);
    start_log();
    command_router(call);
    app.run_tasks();
    log();
    EXPECT_EQ(answer.error(), kNoSelectionError) << args;
    EXPECT_TRUE(desktop.calls_starting({"input ctrl↓ a↓"}).empty()) << args;
  }
}

// A busy program copies while Kestro waits for it to say it has handled the keys: the copy is
// looked for after that answer, not before it, even where it holds no primary selection.
TEST_F(SelectionCaptureTest, ACopyMadeWhileTheProgramIsWaitedForIsTaken) {
  desktop.window(kEditor).copy_delay_ms = 200;
  desktop.window(kEditor).ping_answer_ms = 300;
  desktop.set_field(kEditor, "busy editor", 6);
  desktop.set_primary_owner(0, "");
  auto result = capture(false);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value()["text"], "editor");
}

// Where the copy is made elsewhere, some time after the program has read the keys (a browser's
// page process, Java's event thread, Wine's clipboard process), having read them says nothing:
// the copy is waited for, also over a selection that a page's script made, which is no primary
// selection, and with nothing selected every attempt is made.
TEST_F(SelectionCaptureTest, AProgramThatCopiesOutOfStepWithItsKeysIsWaitedFor) {
  constexpr WindowHandle kLate = 15;
  struct Case {
    const char* image;
    bool runs_helpers;
  };
  const Case cases[] = {{"/usr/lib/chromium/chromium", true},
                        {"/usr/lib/jvm/java-17-openjdk-amd64/bin/java", false},
                        {"/usr/lib/wine/wine64-preloader", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    add_program(kLate, 150, c.image, "Late").copy_delay_ms = 600;
    if (c.runs_helpers) desktop.set_runs_helpers(150);
    desktop.set_foreground(kLate);
    desktop.set_field(kLate, "a scripted selection", 9);
    desktop.set_primary_owner(0, "");
    auto result = capture(false);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result.value()["text"], "selection");
    EXPECT_EQ(lines.back(), "[Kestro Backend] Captured selection on attempt 12 (9 chars)");

    desktop.set_field(kLate, "nothing selected");
    std::size_t first = desktop.calls().size();
    EXPECT_FALSE(capture(false).ok());
    auto sleeps = sleeps_after(first);
    EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 50u), 24);
  }
}

// gvim's Ctrl+C ends Visual mode without copying, and gvim takes the primary selection anew with
// the selected text: that is the selection, left on the clipboard like any capture. Where the key
// ended no selection, what gvim still holds in the primary selection is an earlier one: known for
// gvim at once, waited out for an editor on no list.
TEST_F(SelectionCaptureTest, AnEditorThatTakesThePrimaryAnewOnItsCopyKeyIsReadFromIt) {
  struct Case {
    WindowHandle editor;
    long polls_when_nothing_selected;
  };
  for (const Case& c : {Case{kGvim, 1}, Case{kModalEditor, 24}}) {
    SCOPED_TRACE(c.editor);
    desktop.set_foreground(c.editor);
    desktop.set_field(c.editor, "Selamat pagi, apa kabar?", 10);
    auto result = capture(false);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result.value()["text"], "apa kabar?");
    EXPECT_TRUE(contains(lines, "[Kestro Backend] The copy keys brought nothing; window " +
                                    std::to_string(c.editor) +
                                    " took the primary selection anew: read from it"));
    EXPECT_EQ(desktop.clipboard_text(), "apa kabar?");
    EXPECT_TRUE(primary_read_windows().contains(c.editor));

    ASSERT_EQ(desktop.primary_text(), "apa kabar?");  // Visual mode has ended; gvim still holds it
    std::size_t first = desktop.calls().size();
    // And no Ctrl+A for gvim with the whole-field fallback: it adds one to the number there.
    result = capture(c.editor == kGvim);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), kNoSelectionError);
    auto sleeps = sleeps_after(first);
    EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 50u), c.polls_when_nothing_selected);
    if (c.editor == kGvim) {
      EXPECT_TRUE(contains(lines,
                           "[Kestro Backend] Nothing selected: window 11 handled the copy "
                           "keys and ended no selection"));
      EXPECT_TRUE(desktop.calls_starting({"input ctrl↓ a↓"}).empty());
    }
  }
}

// Ctrl+C is a prefix key in Emacs: Emacs would wait for the rest of a command, and the user's next
// key would complete it. Emacs gets no key at all; its active region is the primary selection,
// and a click into its window since the selection was taken has ended the region.
TEST_F(SelectionCaptureTest, EmacsGetsNoKeyAndIsReadFromItsPrimarySelection) {
  desktop.set_foreground(kEmacs);
  desktop.set_field(kEmacs, "Kata pertama.", 8);
  auto result = capture(false);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value()["text"], "pertama.");
  EXPECT_EQ(desktop.clipboard_text(), "pertama.");
  EXPECT_TRUE(primary_read_windows().contains(kEmacs));

  desktop.click_in(kEmacs);
  desktop.clear_records();
  result = capture(true);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), kNoSelectionError);
  EXPECT_TRUE(contains(lines, "[Kestro Backend] The editor holds no selection"));
  // Not even Ctrl+A, with the whole-field fallback asked for: it goes to the line's start there.
  EXPECT_EQ(key_batches(), std::vector<std::string>{"input ctrl↑ alt↑ shift↑ lwin↑ rwin↑"});
  EXPECT_EQ(desktop.window(kEmacs).pending_prefixes, 0);
  EXPECT_TRUE(desktop.sleeps().end() ==
              std::find(desktop.sleeps().begin(), desktop.sleeps().end(), 50u));
}

// KDE's text editor copies the line at the caret with its line break when nothing is selected,
// and a selection there is the primary selection too. A line copy it does not mirror is no
// selection, said at once, where the run used to translate the line and paste it in above it;
// an empty line copies only its line break.
TEST_F(SelectionCaptureTest, AKdeEditorsCopyOfTheLineAtTheCaretIsNoSelection) {
  desktop.set_foreground(kKwrite);
  struct Case {
    const char* text;
    std::size_t selected;
    const char* earlier_primary;  // what an earlier selection left, or none
    std::optional<std::string> captured;
    const char* reason;
  };
  const Case cases[] = {
      {"Kata pertama.\nSelamat pagi", 0, nullptr, std::nullopt,
       "copied the line at the caret, which is not selected"},
      {"Kata pertama.\nSelamat pagi", 0, "pertama", std::nullopt,
       "copied the line at the caret, which is not selected"},
      {"Kata pertama.\n", 0, nullptr, std::nullopt, "copied blank text"},
      {"Kata pertama.\nSelamat pagi\n", 13, nullptr, "Selamat pagi", nullptr},
      {"Kata pertama.\nSelamat pagi", 4, nullptr, "pagi", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    desktop.set_primary_owner(0, "");
    if (c.earlier_primary != nullptr) desktop.set_primary_owner(130, c.earlier_primary);
    desktop.set_field(kKwrite, c.text, c.selected);
    std::size_t first = desktop.calls().size();
    auto result = capture(false);
    auto sleeps = sleeps_after(first);
    EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 50u), 1);
    if (c.captured) {
      ASSERT_TRUE(result.ok()) << result.error();
      EXPECT_EQ(result.value()["text"], *c.captured);
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), kNoSelectionError);
      EXPECT_EQ(lines.back(),
                std::string("[Kestro Backend] Nothing selected: window 13 ") + c.reason);
    }
  }
}

}  // namespace
}  // namespace kestro
