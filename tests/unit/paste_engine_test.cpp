#include "commands/paste_engine.hpp"

#include <functional>

#include "commands/keyboard_input.hpp"

#include "app/command_router.hpp"
#include "commands/undo_stash.hpp"
#include "desktop_fixture.hpp"

namespace kestro {
namespace {

using namespace std::string_literals;  // texts with NUL in them

constexpr WindowHandle kEditor = 7;
constexpr WindowHandle kTerminal = 8;
constexpr WindowHandle kConsole = 9;
constexpr WindowHandle kUnlistedTerminal = 10;     // st: publishes nothing on the accessibility bus
constexpr WindowHandle kTerminalPanelEditor = 11;  // an editor whose process holds a terminal
constexpr WindowHandle kGvim = 12;
constexpr WindowHandle kEmacs = 13;
constexpr WindowHandle kModalEditor = 14;  // on no list: its copy key brought nothing
constexpr WindowHandle kTkEditor = 15;     // pastes at its cursor, beside the selection

class PasteEngineTest : public DesktopTest {
 protected:
  PasteEngineTest() {
    add_program(kEditor, 70, "/usr/bin/mousepad", "Mousepad");
    add_program(kTerminal, 80, "/usr/bin/lxterminal", "Lxterminal").terminal = true;
    add_program(kConsole, 90, "/usr/bin/xterm", "XTerm").terminal = true;
    add_program(kUnlistedTerminal, 100, "/usr/bin/stterm", "st-256color").terminal = true;
    add_program(kTerminalPanelEditor, 110, "/usr/bin/geany", "Geany");
    desktop.set_pseudo_terminal_holder(90);
    desktop.set_pseudo_terminal_holder(100);
    desktop.set_pseudo_terminal_holder(110);
    // A VTE terminal publishes its text: what is erased is read back there.
    desktop.publish_focus(80, FocusedRole::Terminal, "terminal");
    add_program(kGvim, 120, "/usr/bin/vim.gtk3", "Gvim").ctrl_v_pastes = false;
    add_program(kEmacs, 130, "/usr/bin/emacs-gtk", "Emacs").ctrl_v_pastes = false;
    add_program(kModalEditor, 140, "/usr/bin/modal-editor", "Modal").ctrl_v_pastes = false;
    add_program(kTkEditor, 150, "/usr/bin/python3.11", "Tk").pastes_beside_selection = true;
    desktop.set_foreground(kEditor);
  }

  CapturedAnswer paste(Json args) {
    CapturedAnswer answer;
    PageCall call = make_call(app, "write_and_paste_to_app", std::move(args), answer);
    start_log();
    EXPECT_TRUE(command_router(call));
    EXPECT_EQ(app.run_tasks(), 1);  // the desktop worker's
    lines = log();
    return answer;
  }

  std::vector<std::string> key_batches() const { return desktop.calls_starting({"input"}); }

  std::vector<std::string> lines;
};

TEST_F(PasteEngineTest, WritesFocusesReleasesPastesAndSendsThePasteMessage) {
  desktop.set_field(kEditor, "hello world", 5);
  desktop.set_foreground(kMainWindow);  // the target is brought forward
  CapturedAnswer answer =
      paste({{"targetHwnd", kEditor}, {"text", "Welt"}, {"pasteCombo", "ctrl_v"}});
  EXPECT_EQ(answer.value(), Json(true));
  EXPECT_EQ(desktop.field_text(kEditor), "hello Welt");
  EXPECT_EQ(
      desktop.calls_starting({"input", "sleep", "message", "clipboard close", "set_foreground"}),
      (std::vector<std::string>{"clipboard close", "sleep 60", "set_foreground 7", "sleep 80",
                                "input ctrl↑ alt↑ shift↑ lwin↑ rwin↑", "sleep 40", "sleep 30",
                                "input ctrl↓ v↓ v↑ ctrl↑", "sleep 50", "message 7 paste"}));
  EXPECT_EQ(
      lines,
      (std::vector<std::string>{
          "[Kestro Paste Engine] Writing text (4 chars) and pasting to window 7",
          "[Kestro Clipboard] Wrote 4 chars privately (excluded from clipboard managers' history)",
          "[Kestro Paste Engine] Sent atomic paste inputs (combo='ctrl_v'): 4 events"}));
  EXPECT_FALSE(undo_stash().take().has_value()) << "no undoOriginal: nothing stashed";
}

TEST_F(PasteEngineTest, TheWaitsAfterTheKeysCountFromWhenTheyWentOut) {
  desktop.set_field(kEditor, "hello world", 5);
  desktop.input_takes(6);
  CapturedAnswer answer =
      paste({{"targetHwnd", kEditor}, {"text", "Welt"}, {"pasteCombo", "ctrl_v"}});
  EXPECT_EQ(answer.value(), Json(true));
  EXPECT_EQ(
      desktop.calls_starting({"input", "sleep"}),
      (std::vector<std::string>{"sleep 60", "sleep 80", "input ctrl↑ alt↑ shift↑ lwin↑ rwin↑",
                                "sleep 34", "sleep 30", "input ctrl↓ v↓ v↑ ctrl↑", "sleep 44"}));
}

TEST_F(PasteEngineTest, CombinationsGivenOrDetected) {
  struct Case {
    WindowHandle target;
    std::optional<std::string> combo;
    const char* keys;
    bool detected;
  };
  const Case cases[] = {
      {kEditor, "ctrl_v", "input ctrl↓ v↓ v↑ ctrl↑", false},
      {kEditor, "ctrl_shift_v", "input ctrl↓ shift↓ v↓ v↑ shift↑ ctrl↑", false},
      {kEditor, "shift_insert", "input shift↓ insert↓ insert↑ shift↑", false},
      {kEditor, "CTRL_V", "input ctrl↓ v↓ v↑ ctrl↑", true},  // not a combination: detect
      {kTerminal, "auto", "input ctrl↓ shift↓ v↓ v↑ shift↑ ctrl↑", true},
      {kUnlistedTerminal, "auto", "input shift↓ insert↓ insert↑ shift↑", true},
      {kConsole, std::nullopt, "input shift↓ insert↓ insert↑ shift↑", true},
  };
  for (const auto& c : cases) {
    Json args = {{"targetHwnd", c.target}, {"text", "x"}};
    if (c.combo) args["pasteCombo"] = *c.combo;
    std::size_t first = desktop.calls().size();
    ASSERT_EQ(paste(args).value(), Json(true));
    std::vector<std::string> keys(desktop.calls().begin() + static_cast<long>(first),
                                  desktop.calls().end());
    EXPECT_TRUE(contains(keys, c.keys)) << c.keys;
    bool logged = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
      return line.starts_with("[Kestro Paste Engine] Auto-detected process '");
    });
    EXPECT_EQ(logged, c.detected) << c.keys;
  }
  EXPECT_TRUE(contains(
      lines, "[Kestro Paste Engine] Auto-detected process 'xterm' -> combo 'shift_insert'"));
}

TEST_F(PasteEngineTest, ShiftInsertIsExtendedAndPastesThePrimarySelectionToo) {
  ASSERT_EQ(paste({{"targetHwnd", kConsole}, {"text", "echo hi"}}).value(), Json(true));
  const auto& keys = desktop.batches().back();
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[1], (KeyEvent{vk::kInsert, 0x12D, kKeyExtended}));
  EXPECT_EQ(keys[2], (KeyEvent{vk::kInsert, 0x12D, kKeyExtended | kKeyUp}));
  EXPECT_EQ(desktop.primary_text(), "echo hi");
  EXPECT_EQ(desktop.clipboard_text(), "echo hi");
}

TEST_F(PasteEngineTest, TerminalsAreErasedIntoInBatchesOfOneHundred) {
  desktop.set_field(kTerminal, "$ " + std::string(250, 'q'));
  std::size_t first = desktop.calls().size();
  paste({{"targetHwnd", kTerminal},
         {"text", "done"},
         {"undoOriginal", std::string(250, 'q')},
         {"eraseInTerminal", true}});
  EXPECT_EQ(desktop.field_text(kTerminal), "$ done");
  std::vector<std::size_t> sizes;
  for (const auto& batch : desktop.batches()) {
    if (batch.front().vk == vk::kBackspace) sizes.push_back(batch.size());
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{200, 200, 100}));
  EXPECT_TRUE(
      contains(lines, "[Kestro Paste Engine] Terminal target: erasing 250 chars before paste"));
  auto sleeps = sleeps_after(first);
  EXPECT_EQ(sleeps, (std::vector<std::uint32_t>{60, 80, 40, 30, 8, 8, 8, 40, 50}));
}

TEST_F(PasteEngineTest, ALineBreakIsOneBackspaceButTwoCharactersInTheStashLog) {
  desktop.set_field(kTerminal, "ab\ncd");
  paste({{"targetHwnd", kTerminal},
         {"text", "xy"},
         {"undoOriginal", "ab\r\ncd"},
         {"eraseInTerminal", true},
         {"undoMode", "refine"}});
  EXPECT_TRUE(
      contains(lines, "[Kestro Paste Engine] Terminal target: erasing 5 chars before paste"));
  EXPECT_TRUE(contains(lines, "[Kestro Undo] Stashed refine replace on window 8 (6 -> 2 chars)"));
  EXPECT_EQ(desktop.field_text(kTerminal), "xy");
}

TEST_F(PasteEngineTest, AnAccentOrAJoinerIsErasedWithTheCharacterBeforeIt) {
  // The shell's line editor erases "e" and its combining accent with one Backspace: a second
  // one would take the space the user typed before the selection.
  desktop.set_field(kTerminal, "$ echo cafe\u0301 \U0001F469\u200D\U0001F4BB");
  paste({{"targetHwnd", kTerminal},
         {"text", "NEW"},
         {"undoOriginal", "cafe\u0301 \U0001F469\u200D\U0001F4BB"},
         {"eraseInTerminal", true}});
  EXPECT_TRUE(
      contains(lines, "[Kestro Paste Engine] Terminal target: erasing 7 chars before paste"));
  std::size_t taps = 0;
  for (const auto& batch : desktop.batches()) {
    for (const KeyEvent& key : batch) taps += key.vk == vk::kBackspace && !(key.flags & kKeyUp);
  }
  EXPECT_EQ(taps, 7u);
  EXPECT_TRUE(
      contains(lines, "[Kestro Undo] Stashed translate replace on window 8 (9 -> 3 chars)"));
}

TEST_F(PasteEngineTest, EachFlagOnlyActsOnItsKindOfWindow) {
  paste(
      {{"targetHwnd", kEditor}, {"text", "x"}, {"undoOriginal", "abc"}, {"eraseInTerminal", true}});
  EXPECT_TRUE(desktop.calls_starting({"input backspace"}).empty());
  paste({{"targetHwnd", kTerminal}, {"text", "x"}, {"selectAllFirst", true}});
  EXPECT_TRUE(desktop.calls_starting({"input ctrl↓ a↓"}).empty());
  desktop.set_field(kUnlistedTerminal, "$ typo");
  desktop.set_primary_owner(100, "typo\n");  // selected to the end of the line
  paste({{"targetHwnd", kUnlistedTerminal},
         {"text", "fixed"},
         {"undoOriginal", "typo"},
         {"eraseInTerminal", true},
         {"selectAllFirst", true}});
  EXPECT_TRUE(desktop.calls_starting({"input ctrl↓ a↓"}).empty());
  EXPECT_EQ(desktop.field_text(kUnlistedTerminal), "$ fixed");

  desktop.set_field(kEditor, "replace all of this");
  paste({{"targetHwnd", kEditor}, {"text", "new"}, {"selectAllFirst", true}});
  EXPECT_EQ(desktop.field_text(kEditor), "new");
  EXPECT_EQ(key_batches().end()[-2], "input ctrl↓ a↓ a↑ ctrl↑");
}

TEST_F(PasteEngineTest, ThePasteMessageGoesToTheControlAndTheWindow) {
  paste({{"targetHwnd", kEditor}, {"text", "x"}});
  desktop.window(kEditor).focused_control = 71;
  paste({{"targetHwnd", kEditor}, {"text", "x"}});
  EXPECT_EQ(desktop.calls_starting({"message"}),
            (std::vector<std::string>{"message 7 paste", "message 71 paste", "message 7 paste"}));
}

TEST_F(PasteEngineTest, StashesTheReplacementWithItsModeAndTheLastOneWins) {
  paste({{"targetHwnd", kEditor}, {"text", "first"}, {"undoOriginal", "one"}});
  EXPECT_TRUE(
      contains(lines, "[Kestro Undo] Stashed translate replace on window 7 (3 -> 5 chars)"));
  std::uint64_t before_second = desktop.now();
  paste(
      {{"targetHwnd", kTerminal}, {"text", "second"}, {"undoOriginal", ""}, {"undoMode", "voice"}});
  auto record = undo_stash().take();
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->replaced, "");
  EXPECT_EQ(record->inserted, "second");
  EXPECT_EQ(record->mode, "voice");
  EXPECT_EQ(record->combo, "ctrl_shift_v");
  EXPECT_EQ(record->hwnd, kTerminal);
  EXPECT_EQ(record->time_ms, desktop.now());  // taken after the paste
  EXPECT_GT(record->time_ms, before_second);
}

TEST_F(PasteEngineTest, AFailedClipboardWriteTypesNothingAndKeepsTheStash) {
  undo_stash().put(StashedReplace{"old", "new", "translate", 1, "ctrl_v", kEditor});
  app.remove_window("main");
  app.remove_window("overlay");
  app.fail_shell_clipboard("no display");
  CapturedAnswer answer = paste({{"targetHwnd", kEditor}, {"text", "x"}, {"undoOriginal", "y"}});
  EXPECT_EQ(answer.error(), "Clipboard write error: no display");
  EXPECT_TRUE(key_batches().empty());
  EXPECT_TRUE(desktop.calls_starting({"set_foreground"}).empty());
  EXPECT_EQ(undo_stash().take()->replaced, "old");
}

TEST_F(PasteEngineTest, NoTargetPastesIntoWhateverIsInFront) {
  desktop.set_field(kEditor, "abc", 1);
  paste({{"targetHwnd", 0}, {"text", "Z"}, {"pasteCombo", "auto"}});
  EXPECT_TRUE(contains(lines, "[Kestro Terminal Detect] Window 0: process='', class='', title=''"));
  EXPECT_TRUE(contains(lines, "[Kestro Paste Engine] Auto-detected process '' -> combo 'ctrl_v'"));
  EXPECT_TRUE(desktop.calls_starting({"set_foreground", "bring_to_top"}).empty());
  EXPECT_EQ(desktop.field_text(kEditor), "abZ");
  EXPECT_EQ(desktop.calls_starting({"message"}), std::vector<std::string>{"message 7 paste"});
}

// A target that closed meanwhile must not have the text typed into another window.
TEST_F(PasteEngineTest, AGoneTargetIsAnErrorAndTheTextStaysOnTheClipboard) {
  desktop.destroy_window(kTerminal);
  desktop.set_field(kEditor, "keep me");
  CapturedAnswer answer =
      paste({{"targetHwnd", kTerminal}, {"text", "secret"}, {"undoOriginal", "x"}});
  EXPECT_EQ(answer.error(), "The target window 8 no longer exists; the text is on the clipboard.");
  EXPECT_TRUE(key_batches().empty());
  EXPECT_EQ(desktop.field_text(kEditor), "keep me");
  EXPECT_EQ(desktop.clipboard_text(), "secret");
  EXPECT_FALSE(undo_stash().take().has_value());
  EXPECT_TRUE(contains(lines,
                       "[Kestro Paste Engine] Window 8 no longer exists: text left on the "
                       "clipboard, nothing typed"));
}

// The user switched to another desktop while the run streamed: the window manager keeps the
// target where it is, and the editor in front of the user must not receive the text.
TEST_F(PasteEngineTest, ATargetKeptFromTheFrontIsAnErrorAndTheWindowInFrontGetsNothing) {
  desktop.set_field(kEditor, "other document");
  desktop.set_field(kTerminal, "target");
  desktop.set_foreground(kEditor);
  desktop.refuse_foreground(kTerminal);
  CapturedAnswer answer = paste({{"targetHwnd", kTerminal},
                                 {"text", "pasted"},
                                 {"pasteCombo", "ctrl_v"},
                                 {"undoOriginal", "x"}});
  EXPECT_EQ(answer.error(),
            "The target window 8 could not be brought to the front; the text is on the "
            "clipboard.");
  EXPECT_TRUE(key_batches().empty());
  EXPECT_EQ(desktop.field_text(kEditor), "other document");
  EXPECT_EQ(desktop.clipboard_text(), "pasted");
  EXPECT_FALSE(undo_stash().take().has_value());
  EXPECT_TRUE(contains(lines,
                       "[Kestro Paste Engine] Window 8 could not be brought to the front (window 7 "
                       "is): text left on the clipboard, nothing typed"));
}

// A Wayland window in front of an X11 program: the keyboard focus is on no window at all.
TEST_F(PasteEngineTest, WhereKeysReachNoWindowANamedTargetGetsTheFocusAndNoTargetIsAnError) {
  struct Case {
    WindowHandle target;
    bool pasted;
  };
  for (const Case& c : {Case{kEditor, true}, Case{0, false}}) {
    SCOPED_TRACE(c.target);
    (void)undo_stash().take();
    desktop.clear_records();
    desktop.set_field(kEditor, "hello world", 5);
    desktop.set_foreground(0);
    desktop.set_keyboard_nowhere(true);
    CapturedAnswer answer =
        paste({{"targetHwnd", c.target}, {"text", "Welt"}, {"undoOriginal", "world"}});
    EXPECT_EQ(desktop.clipboard_text(), "Welt");
    ASSERT_EQ(answer.ok(), c.pasted) << (answer.ok() ? answer.value().dump() : answer.error());
    if (c.pasted) {
      EXPECT_EQ(desktop.field_text(kEditor), "hello Welt");
      EXPECT_TRUE(undo_stash().take().has_value());
    } else {
      EXPECT_EQ(answer.error(), kPasteReachesNoWindowError);
      EXPECT_EQ(desktop.field_text(kEditor), "hello world");
      EXPECT_EQ(key_batches(), std::vector<std::string>{"input ctrl↑ alt↑ shift↑ lwin↑ rwin↑"})
          << "no paste keys";
      EXPECT_FALSE(undo_stash().take().has_value()) << "nothing was replaced";
      EXPECT_TRUE(contains(lines,
                           "[Kestro Paste Engine] No window has the keyboard focus: text "
                           "left on the clipboard, nothing pasted"));
    }
  }
}

// An open menu in the target, or a screen locker that came up during the request, holds the
// keyboard: the paste keys (and a terminal's erasing Backspaces) would go to it, and the run
// would call the text replaced.
TEST_F(PasteEngineTest, AKeyboardHeldByAnotherProgramGetsNoKeysAndIsAnError) {
  for (WindowHandle target : {kEditor, kTerminal}) {
    SCOPED_TRACE(target);
    (void)undo_stash().take();
    desktop.clear_records();
    desktop.set_field(target, "hello world", 5);
    desktop.set_foreground(target);
    desktop.set_keyboard_held_elsewhere(true);
    CapturedAnswer answer = paste({{"targetHwnd", target},
                                   {"text", "Welt"},
                                   {"undoOriginal", "world"},
                                   {"eraseInTerminal", true}});
    EXPECT_EQ(answer.error(), kPasteKeyboardHeldError);
    EXPECT_EQ(key_batches(), std::vector<std::string>{"input ctrl↑ alt↑ shift↑ lwin↑ rwin↑"})
        << "no erase or paste keys";
    EXPECT_EQ(desktop.field_text(target), "hello world");
    EXPECT_EQ(desktop.clipboard_text(), "Welt");
    EXPECT_FALSE(undo_stash().take().has_value()) << "nothing was replaced";
    EXPECT_TRUE(contains(lines,
                         "[Kestro Paste Engine] Another program holds the keyboard: text "
                         "left on the clipboard, nothing pasted"));
  }
}

// Selecting text in one of Kestro's own windows (the review popup, before its Insert) takes the
// primary selection, and a GTK text view drops its own selection then: the insert must still go
// over the text it was captured from, never beside it, and where that text cannot be found the
// document is left alone.
TEST_F(PasteEngineTest, ASelectionDroppedForKestrosOwnWindowIsFoundAgainOrLeftAlone) {
  struct Case {
    const char* name;
    const char* document;
    std::size_t from, to;  // the user's selection in code points
    bool leftwards;        // selected with Shift+Left: the caret stands before it
    bool drops;            // the editor drops its selection with the primary selection (GTK)
    const char* replacing;
    const char* after;  // the document after the insert; unchanged when nothing was pasted
    std::size_t caret_after;
  };
  const Case cases[] = {
      {"kept (Qt)", "hello world!", 6, 11, false, false, "world", "hello Welt!", 10},
      {"dropped, caret after it", "hello world!", 6, 11, false, true, "world", "hello Welt!", 10},
      {"dropped, caret before it", "hello world!", 6, 11, true, true, "world", "hello Welt!", 10},
      {"dropped at the start, caret before it", "world!", 0, 5, true, true, "world", "Welt!", 4},
      {"dropped with its line break", "a\nb\nc", 1, 4, true, true, "\r\nb\r\n", "aWeltc", 5},
      {"dropped, not beside the caret", "hello world!", 6, 11, false, true, "planet",
       "hello world!", 11},
      {"something else selected", "hello world!", 0, 5, false, false, "world", "hello world!", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)undo_stash().take();
    desktop.clear_records();
    auto& editor = desktop.window(kEditor);
    editor.drops_selection_with_primary = c.drops;
    desktop.set_field(kEditor, c.document);
    editor.caret = c.leftwards ? c.from : c.to;
    editor.anchor = c.leftwards ? c.to : c.from;
    desktop.set_primary_owner(70, "");
    desktop.own_window_takes_primary("[test reply] Selamat");
    bool pasted = std::string(c.after) != c.document;

    CapturedAnswer answer = paste({{"targetHwnd", kEditor},
                                   {"text", "Welt"},
                                   {"pasteCombo", "auto"},
                                   {"undoOriginal", c.replacing}});
    EXPECT_EQ(desktop.field_text(kEditor), c.after);
    EXPECT_EQ(editor.caret, c.caret_after);
    EXPECT_EQ(desktop.clipboard_text(), "Welt") << "the text to paste is on the clipboard";
    EXPECT_EQ(undo_stash().take().has_value(), pasted);
    if (pasted) {
      EXPECT_EQ(answer.value(), Json(true));
    } else {
      EXPECT_EQ(answer.error(), kPasteSelectionLostError);
      EXPECT_TRUE(desktop.calls_starting({"input ctrl↓ v↓"}).empty()) << "no paste keys";
      EXPECT_TRUE(contains(lines,
                           "[Kestro Paste Engine] The text to replace is no longer "
                           "selected \u2014 leaving document untouched; text left on the "
                           "clipboard"));
    }
  }
}

// The look at the target's selection costs a copy: it is taken only where a window of Kestro's
// holds the primary selection, and only for a paste that replaces a selection by Ctrl+V.
TEST_F(PasteEngineTest, TheSelectionIsLookedAtOnlyWhereItCanHaveBeenDroppedAndMatters) {
  struct Case {
    const char* name;
    WindowHandle target;
    std::size_t selected;
    bool own_window_holds_primary;
    Json extra;
    const char* after;
  };
  const Case cases[] = {
      {"the editor holds the primary selection",
       kEditor,
       5,
       false,
       {{"undoOriginal", "world"}},
       "hello Welt"},
      {"a terminal, erased into",
       kTerminal,
       0,
       true,
       {{"undoOriginal", "world"}, {"eraseInTerminal", true}},
       "hello Welt"},
      {"the whole field selected first",
       kEditor,
       0,
       true,
       {{"undoOriginal", "hello world"}, {"selectAllFirst", true}},
       "Welt"},
      {"nothing named to replace (voice)",
       kEditor,
       0,
       true,
       {{"undoOriginal", ""}},
       "hello worldWelt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    desktop.clear_records();
    desktop.window(c.target).drops_selection_with_primary = true;
    desktop.set_field(c.target, "hello world", c.selected);
    if (c.own_window_holds_primary) desktop.own_window_takes_primary("[test reply]");
    desktop.set_foreground(c.target);
    Json args = {{"targetHwnd", c.target}, {"text", "Welt"}};
    args.update(c.extra);
    EXPECT_EQ(paste(args).value(), Json(true));
    EXPECT_EQ(desktop.field_text(c.target), c.after);
    EXPECT_TRUE(desktop.calls_starting({"input ctrl↓ c↓"}).empty()) << "nothing copied";
  }
}

TEST_F(PasteEngineTest, RefusedKeystrokesAreLoggedAndThePasteStillCounts) {
  desktop.refuse_input(1);
  CapturedAnswer answer = paste({{"targetHwnd", kEditor}, {"text", "x"}, {"undoOriginal", "y"}});
  EXPECT_EQ(answer.value(), Json(true));
  EXPECT_TRUE(
      contains(lines, "[Kestro Paste Engine] Sent atomic paste inputs (combo='ctrl_v'): 0 events"));
  EXPECT_TRUE(
      contains(lines, "[Kestro X11] Key input sent no events, error = 1 (1=no XTest extension)"));
  EXPECT_EQ(desktop.calls_starting({"message"}), std::vector<std::string>{"message 7 paste"});
  EXPECT_TRUE(undo_stash().take().has_value());
}

// A terminal runs what it is given as typed input: each line of a model's answer would run as a
// command with no Enter pressed, and its control characters act as keys (Ctrl+U) or end a
// bracketed paste early (ESC[201~). It gets one line of plain text, on the clipboard and on the
// primary selection alike; the undo keeps what it really got, and the page learns of the change.
TEST_F(PasteEngineTest, ATerminalGetsOneLineOfPlainTextAndAnEditorTheTextWithoutNul) {
  struct Case {
    WindowHandle target;
    std::string given;
    std::string pasted;
    Json event;  // null: the text went as given
    const char* log;
  };
  const Case cases[] = {
      {kConsole,
       "Hallo Welt\ntouch /tmp/x\nweiter",
       "Hallo Welt touch /tmp/x weiter",
       {{"targetHwnd", kConsole},
        {"reason", "terminal"},
        {"lineBreaks", 2},
        {"tabs", 0},
        {"removed", 0}},
       "[Kestro Paste Engine] Terminal target: pasting one line of plain text (2 line breaks and "
       "0 tabs made spaces, 0 control characters removed)"},
      {kTerminal,
       "x\x1b[201~\ttouch\0 y\r\n"s,
       "x[201~ touch y",
       {{"targetHwnd", kTerminal},
        {"reason", "terminal"},
        {"lineBreaks", 1},
        {"tabs", 1},
        {"removed", 2}},
       "[Kestro Paste Engine] Terminal target: pasting one line of plain text (1 line breaks and "
       "1 tabs made spaces, 2 control characters removed)"},
      {kTerminal, "plain words", "plain words", nullptr, nullptr},
      // GTK editors paste only what comes before the first NUL; line breaks are theirs to keep.
      {kEditor,
       "Apa\0 kabar\n?\0"s,
       "Apa kabar\n?",
       {{"targetHwnd", kEditor}, {"reason", "nul"}, {"removed", 2}},
       "[Kestro Paste Engine] Removed 2 NUL characters from the text"},
      {kEditor, "one\r\ntwo\x1b", "one\r\ntwo\x1b", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pasted);
    (void)undo_stash().take();
    app.clear_records();
    desktop.set_field(c.target, "");
    ASSERT_EQ(paste({{"targetHwnd", c.target}, {"text", c.given}, {"undoOriginal", "src"}}).value(),
              Json(true));
    EXPECT_EQ(desktop.field_text(c.target), c.pasted);
    EXPECT_EQ(desktop.clipboard_text(), c.pasted);
    if (c.target == kConsole) {
      EXPECT_EQ(desktop.primary_text(), c.pasted);
    }
    EXPECT_EQ(undo_stash().take()->inserted, c.pasted);
    std::vector<Json> sent;
    for (const SentEvent& event : app.events()) {
      if (event.name == "paste-text-changed") sent.push_back(event.payload);
    }
    EXPECT_EQ(sent, c.event.is_null() ? std::vector<Json>{} : std::vector<Json>{c.event});
    if (c.log != nullptr) {
      EXPECT_TRUE(contains(lines, c.log));
    }
  }
}

// A terminal is erased into with one Backspace per character from its cursor back, which is right
// only where the selection is what ends the typed line. A selection dragged one character short
// erased the line's last character and the user's text before the selection; nothing is erased
// on such a guess, and the result waits on the clipboard. A terminal that publishes its text is
// read back before its cursor; one that does not (xterm, st) must still hold a selection that
// runs to the end of its line (a drag past the line's end takes the line break too).
TEST_F(PasteEngineTest, ATerminalSelectionIsErasedOnlyWhereItEndsTheTypedLine) {
  struct Case {
    const char* name;
    WindowHandle terminal;
    const char* line;
    const char* replaced;
    std::optional<std::string> selection;  // what the terminal's primary selection serves
    bool clicked_since;
    const char* after;  // the line after the paste; null: refused, the line untouched
    const char* why;
  };
  const Case cases[] = {
      {"published, the line's end", kTerminal, "$ Selamat pagi, apa kabar?",
       "Selamat pagi, apa kabar?", std::nullopt, false, "$ Good morning",
       "the text before the cursor ends with the selection"},
      {"published, dragged one short", kTerminal, "$ Selamat pagi, apa kabar?",
       "Selamat pagi, apa kabar", std::nullopt, false, nullptr,
       "the text before the cursor does not end with the selection"},
      {"published, a word inside the line", kTerminal, "$ echo one two", "one", std::nullopt, false,
       nullptr, "the text before the cursor does not end with the selection"},
      {"selected past the line's end", kConsole, "$ Selamat pagi, apa kabar?",
       "Selamat pagi, apa kabar?", "Selamat pagi, apa kabar?\n", false, "$ Good morning",
       "its selection runs to the end of its line"},
      {"selected one short", kConsole, "$ Selamat pagi, apa kabar?", "Selamat pagi, apa kabar",
       "Selamat pagi, apa kabar", false, nullptr,
       "its selection stops short of the end of its line"},
      {"selected to the last character, which may be short", kConsole, "$ Selamat pagi, apa kabar?",
       "Selamat pagi, apa kabar?", "Selamat pagi, apa kabar?", false, nullptr,
       "its selection stops short of the end of its line"},
      {"the selection changed since", kConsole, "$ ls", "ls", "make\n", false, nullptr,
       "its selection is no longer the text to replace"},
      {"the selection clicked away", kConsole, "$ ls", "ls", "ls\n", true, nullptr,
       "the terminal shows no text to read back and holds no selection"},
      {"no selection at all", kConsole, "$ ls", "ls", std::nullopt, false, nullptr,
       "the terminal shows no text to read back and holds no selection"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)undo_stash().take();
    desktop.set_field(c.terminal, c.line);
    desktop.set_primary_owner(0, "");
    if (c.selection) desktop.set_primary_owner(desktop.window(c.terminal).pid, *c.selection);
    if (c.clicked_since) desktop.click_in(c.terminal);
    desktop.set_foreground(c.terminal);
    desktop.clear_records();
    CapturedAnswer answer = paste({{"targetHwnd", c.terminal},
                                   {"text", "Good morning"},
                                   {"pasteCombo", "auto"},
                                   {"undoOriginal", c.replaced},
                                   {"eraseInTerminal", true}});
    EXPECT_EQ(desktop.clipboard_text(), "Good morning");
    if (c.after != nullptr) {
      EXPECT_EQ(answer.value(), Json(true));
      EXPECT_EQ(desktop.field_text(c.terminal), c.after);
      EXPECT_TRUE(contains(lines, std::string("[Kestro Paste Engine] Terminal target: ") + c.why));
      continue;
    }
    EXPECT_EQ(answer.error(), kPasteTypedLineUnconfirmedError);
    EXPECT_EQ(desktop.field_text(c.terminal), c.line);
    EXPECT_TRUE(desktop.calls_starting({"input backspace", "input ctrl↓", "input shift↓"}).empty())
        << "nothing typed";
    EXPECT_TRUE(contains(lines, std::string("[Kestro Paste Engine] Terminal target: ") + c.why +
                                    " \u2014 nothing erased"));
    EXPECT_TRUE(contains(lines, "[Kestro Paste Engine] Window " + std::to_string(c.terminal) +
                                    ": text left on the clipboard, nothing typed"));
    EXPECT_FALSE(undo_stash().take().has_value());
  }
}

// The caller that names a combination answers for the window and for what it erases; a paste
// that erases nothing reads nothing back.
TEST_F(PasteEngineTest, OnlyADetectedTerminalThatIsErasedIntoIsReadBack) {
  desktop.set_field(kConsole, "$ wrong words");
  ASSERT_EQ(paste({{"targetHwnd", kConsole},
                   {"text", "right"},
                   {"pasteCombo", "shift_insert"},
                   {"undoOriginal", "words"},
                   {"eraseInTerminal", true}})
                .value(),
            Json(true));
  EXPECT_EQ(desktop.field_text(kConsole), "$ wrong right");
  ASSERT_EQ(
      paste({{"targetHwnd", kConsole}, {"text", " again"}, {"undoOriginal", "words"}}).value(),
      Json(true));
  EXPECT_EQ(desktop.field_text(kConsole), "$ wrong right again");
  EXPECT_TRUE(desktop.calls_starting({"accessible", "primary read"}).empty());
}

// An editor whose process holds a pseudo-terminal (its terminal panel's) was taken for a
// console: the Backspaces meant to erase the selection removed it and then the text before it.
// Where the bus says its text has the focus it is pasted over like any editor; where nothing can
// be told, the selection is left alone and the result waits on the clipboard; an insert that
// replaces nothing (voice) goes in with Shift+Insert, which editors and terminals both take.
TEST_F(PasteEngineTest, AnEditorWithATerminalPanelKeepsTheTextBeforeItsSelection) {
  const std::string line = "Kata pertama. Selamat pagi, apa kabar?";
  const Json replace = {{"targetHwnd", kTerminalPanelEditor},
                        {"text", "Good morning, how are you?"},
                        {"pasteCombo", "auto"},
                        {"undoOriginal", "Selamat pagi, apa kabar?"},
                        {"eraseInTerminal", true}};
  desktop.set_foreground(kTerminalPanelEditor);

  desktop.set_field(kTerminalPanelEditor, line, 24);
  EXPECT_EQ(paste(replace).error(), kPasteFocusUnknownError);
  EXPECT_EQ(desktop.field_text(kTerminalPanelEditor), line);
  EXPECT_EQ(desktop.clipboard_text(), "Good morning, how are you?");
  EXPECT_TRUE(desktop.calls_starting({"input"}).empty());

  desktop.set_field(kTerminalPanelEditor, "Kata pertama. ");
  ASSERT_EQ(
      paste({{"targetHwnd", kTerminalPanelEditor}, {"text", "dictated"}, {"undoOriginal", ""}})
          .value(),
      Json(true));
  EXPECT_EQ(desktop.field_text(kTerminalPanelEditor), "Kata pertama. dictated");
  EXPECT_EQ(desktop.calls_starting({"input shift↓"}),
            std::vector<std::string>{"input shift↓ insert↓ insert↑ shift↑"});

  desktop.publish_focus(110, FocusedRole::Text, "text");
  forget_remembered_focus();
  desktop.set_field(kTerminalPanelEditor, line, 24);
  desktop.clear_records();
  ASSERT_EQ(paste(replace).value(), Json(true));
  EXPECT_EQ(desktop.field_text(kTerminalPanelEditor), "Kata pertama. Good morning, how are you?");
  EXPECT_TRUE(desktop.calls_starting({"input backspace"}).empty());
  EXPECT_EQ(undo_stash().take()->combo, "ctrl_v");
}

// An editor that does not paste with Ctrl+V (gvim would start a block selection, Emacs scroll)
// gets no key at all: the text is left on the clipboard and the paste answers why, so the run
// ends in an error instead of "Replaced". The same holds for a window whose selection had to be
// read from the primary selection, until a capture there comes through the clipboard again.
TEST_F(PasteEngineTest, AnEditorThatDoesNotPasteWithCtrlVGetsNoKeyAndTheTextStaysOnTheClipboard) {
  primary_read_windows().note(kModalEditor, true);
  for (WindowHandle editor : {kGvim, kEmacs, kModalEditor}) {
    SCOPED_TRACE(editor);
    desktop.set_field(editor, "Selamat pagi", 4);
    desktop.clear_records();
    CapturedAnswer answer = paste({{"targetHwnd", editor},
                                   {"text", "morning"},
                                   {"pasteCombo", "auto"},
                                   {"undoOriginal", "pagi"}});
    EXPECT_EQ(answer.error(), no_paste_key_error(editor));
    EXPECT_EQ(desktop.clipboard_text(), "morning");
    EXPECT_TRUE(key_batches().empty());
    EXPECT_EQ(desktop.field_text(editor), "Selamat pagi");
    EXPECT_TRUE(contains(lines, "[Kestro Paste Engine] Window " + std::to_string(editor) +
                                    " does not paste with Ctrl+V: text left on the clipboard, "
                                    "nothing pasted"));
    EXPECT_FALSE(undo_stash().take().has_value());
  }

  primary_read_windows().note(kModalEditor, false);
  desktop.window(kModalEditor).ctrl_v_pastes = true;
  desktop.set_field(kModalEditor, "Selamat pagi", 4);
  EXPECT_EQ(paste({{"targetHwnd", kModalEditor}, {"text", "morning"}}).value(), Json(true));
  EXPECT_EQ(desktop.field_text(kModalEditor), "Selamat morning");
}

TEST_F(PasteEngineTest, AProgramThatPastesBesideItsSelectionHasTheSelectionDeletedFirst) {
  desktop.set_field(kTkEditor, "The quick brown fox", 9);
  desktop.clear_records();
  CapturedAnswer answer = paste({{"targetHwnd", kTkEditor},
                                 {"text", "red cat"},
                                 {"pasteCombo", "auto"},
                                 {"undoOriginal", "brown fox"}});
  EXPECT_EQ(answer.value(), Json(true));
  EXPECT_EQ(desktop.field_text(kTkEditor), "The quick red cat");
  EXPECT_EQ(key_batches().back(), "input delete↓ delete↑ ctrl↓ v↓ v↑ ctrl↑");
  EXPECT_TRUE(undo_stash().take().has_value());

  // Without its selection, a Delete would take the character after the cursor and the paste would
  // land beside the text: the document is left alone.
  struct Case {
    const char* what;
    std::function<void()> lose_selection;
  };
  const Case cases[] = {
      {"clicked into", [&] { desktop.click_in(kTkEditor); }},
      {"another program took the selection", [&] { desktop.set_primary_owner(71, "other"); }},
      {"another text selected", [&] { desktop.set_field(kTkEditor, "The quick brown fox", 3); }},
  };
  for (const Case& lost : cases) {
    SCOPED_TRACE(lost.what);
    desktop.set_field(kTkEditor, "The quick brown fox", 9);
    lost.lose_selection();
    desktop.clear_records();
    answer = paste({{"targetHwnd", kTkEditor},
                    {"text", "red cat"},
                    {"pasteCombo", "auto"},
                    {"undoOriginal", "brown fox"}});
    EXPECT_EQ(answer.error(), kPasteSelectionGoneError);
    EXPECT_EQ(desktop.field_text(kTkEditor), "The quick brown fox");
    EXPECT_EQ(desktop.clipboard_text(), "red cat");
    EXPECT_EQ(key_batches().size(), 1u) << "only the modifiers' release";
    EXPECT_FALSE(undo_stash().take().has_value());
  }

  // An insert that replaces nothing (voice) goes in at the cursor as anywhere else.
  desktop.set_field(kTkEditor, "The quick ", 0);
  EXPECT_EQ(paste({{"targetHwnd", kTkEditor}, {"text", "fox"}, {"pasteCombo", "auto"}}).value(),
            Json(true));
  EXPECT_EQ(desktop.field_text(kTkEditor), "The quick fox");
  EXPECT_EQ(key_batches().back(), "input ctrl↓ v↓ v↑ ctrl↑");
}

}  // namespace
}  // namespace kestro
