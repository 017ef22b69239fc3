#include "commands/undo_replace.hpp"

#include "commands/keyboard_input.hpp"

#include "app/command_router.hpp"
#include "commands/undo_stash.hpp"
#include "core/text.hpp"
#include "desktop_fixture.hpp"

namespace kestro {
namespace {

constexpr WindowHandle kEditor = 7;

class UndoTest : public DesktopTest {
 protected:
  UndoTest() {
    add_program(kEditor, 70, "/usr/bin/mousepad", "Mousepad");
    desktop.set_foreground(kEditor);
  }

  // The editor as a paste left it: the inserted text just before the caret.
  void pasted(const std::string& before, const std::string& replaced, const std::string& inserted,
              std::string combo = "ctrl_v", std::string mode = "translate") {
    desktop.set_field(kEditor, before + crlf_to_lf(inserted));
    undo_stash().put(StashedReplace{replaced, inserted, std::move(mode), desktop.now(),
                                    std::move(combo), kEditor});
  }

  // Runs the command as the router does: on the task runtime.
  CapturedAnswer undo(Json args = Json::object()) {
    CapturedAnswer answer;
    PageCall call = make_call(app, "undo_last_replace", std::move(args), answer);
    start_log();
    EXPECT_TRUE(command_router(call));
    EXPECT_EQ(answer.count, 0) << "answered from the task, not the router";
    app.run_tasks();
    lines = log();
    return answer;
  }

  std::vector<std::string> lines;
};

TEST_F(UndoTest, NothingStashedAnswersEmptyWithNullReasonAndMode) {
  EXPECT_EQ(undo().value().dump(), R"({"mode":null,"reason":null,"status":"empty"})");
}

TEST_F(UndoTest, RestoresTheReplacedTextWhenTheSelectionStillMatches) {
  pasted("", "Sehr geehrte", "Dear colleagues");
  CapturedAnswer answer = undo();
  EXPECT_EQ(answer.value(),
            (Json{{"status", "undone"}, {"reason", nullptr}, {"mode", "translate"}}));
  EXPECT_EQ(desktop.field_text(kEditor), "Sehr geehrte");
  EXPECT_EQ(desktop.clipboard_text(), "Sehr geehrte");
  EXPECT_TRUE(contains(lines, "[Kestro Undo] Restored 12 chars on window 7"));
  // Re-selected by Shift+Left in one batch of 15 taps, copied back, pasted over.
  auto keys = desktop.calls_starting({"input"});
  ASSERT_EQ(keys.size(), 6u);
  EXPECT_EQ(desktop.batches()[1].size(), 32u);
  EXPECT_EQ(keys[3], "input ctrl↓ c↓ c↑ ctrl↑");
  EXPECT_EQ(keys[5], "input ctrl↓ v↓ v↑ ctrl↑");
  EXPECT_EQ(undo().value()["status"], "empty") << "each undo consumes the record";
}

TEST_F(UndoTest, AProgramThatPastesBesideItsSelectionHasTheReselectedTextDeletedFirst) {
  constexpr WindowHandle kTkEditor = 8;
  add_program(kTkEditor, 80, "/usr/bin/python3.11", "Tk").pastes_beside_selection = true;
  desktop.set_foreground(kTkEditor);
  desktop.set_field(kTkEditor, "Dear colleagues");
  undo_stash().put(StashedReplace{"Sehr geehrte", "Dear colleagues", "translate", desktop.now(),
                                  "ctrl_v", kTkEditor});
  EXPECT_EQ(undo().value()["status"], "undone");
  EXPECT_EQ(desktop.field_text(kTkEditor), "Sehr geehrte");
  EXPECT_EQ(desktop.calls_starting({"input"}).back(), "input delete↓ delete↑ ctrl↓ v↓ v↑ ctrl↑");
}

TEST_F(UndoTest, AgeLimitAndCases) {
  struct Case {
    std::optional<std::uint64_t> expiry_minutes;
    std::uint64_t age_ms;
    const char* status;
  };
  const Case cases[] = {
      {std::nullopt, 600'000, "undone"},  // absent: 10 minutes, equal is not older
      {std::nullopt, 600'001, "expired"},
      {0, 60'000, "undone"},  // 0 counts as one minute
      {0, 60'001, "expired"},
      {3, 180'000, "undone"},
      {3, 180'001, "expired"},
      {std::numeric_limits<std::uint64_t>::max(), 9'000'000'000, "undone"},
  };
  for (const auto& c : cases) {
    pasted("", "alt", "neu", "ctrl_v", "refine");
    desktop.advance_clock(c.age_ms);
    Json args = Json::object();
    if (c.expiry_minutes) args["expiryMinutes"] = *c.expiry_minutes;
    CapturedAnswer answer = undo(args);
    EXPECT_EQ(answer.value()["status"], c.status) << c.age_ms;
    EXPECT_EQ(answer.value()["mode"], "refine");
    EXPECT_EQ(desktop.clipboard_text(), "alt") << c.age_ms << ": the replaced text ends up there";
  }
}

TEST_F(UndoTest, UnsafeCasesLeaveTheDocumentAloneAndHandBackTheReplacedText) {
  struct Case {
    const char* name;
    std::string inserted;
    std::string combo;
    bool close_window;
    const char* reason;
  };
  const Case cases[] = {
      {"window closed", "x", "ctrl_v", true, "window-closed"},
      {"terminal, modern", "x", "ctrl_shift_v", false, "terminal"},
      {"terminal, console", "x", "shift_insert", false, "terminal"},
      {"nothing inserted", "", "ctrl_v", false, "too-long"},
      {"too long", std::string(2001, 'y'), "ctrl_v", false, "too-long"},
  };
  for (const auto& c : cases) {
    add_program(kEditor, 70, "/usr/bin/mousepad", "Mousepad");
    desktop.set_foreground(kEditor);
    pasted("", "original", c.inserted, c.combo, "voice");
    std::string document = desktop.field_text(kEditor);
    if (c.close_window) desktop.destroy_window(kEditor);
    std::size_t keys_before = desktop.batches().size();
    CapturedAnswer answer = undo();
    EXPECT_EQ(answer.value(),
              (Json{{"status", "clipboard"}, {"reason", c.reason}, {"mode", "voice"}}))
        << c.name;
    EXPECT_EQ(desktop.batches().size(), keys_before) << c.name << ": nothing typed";
    EXPECT_EQ(desktop.clipboard_text(), "original") << c.name;
    if (!c.close_window) {
      EXPECT_EQ(desktop.field_text(kEditor), document) << c.name;
    }
  }
}

TEST_F(UndoTest, TwoThousandCharactersAreStillReselected) {
  pasted("", "short", std::string(1999, 'z') + "é");
  EXPECT_EQ(undo().value()["status"], "undone");
  std::size_t left_taps = 0;
  for (const auto& batch : desktop.batches()) {
    left_taps += static_cast<std::size_t>(
        std::count(batch.begin(), batch.end(), KeyEvent{vk::kLeft, 0x125, kKeyExtended}));
  }
  EXPECT_EQ(left_taps, 2000u);
  EXPECT_EQ(desktop.field_text(kEditor), "short");
}

TEST_F(UndoTest, ALineBreakIsReselectedWithOneTapAndMatchesAPlainLineFeed) {
  pasted("", "a b", "one\r\ntwo");  // the document holds "one\ntwo"
  EXPECT_EQ(undo().value()["status"], "undone");
  EXPECT_EQ(desktop.field_text(kEditor), "a b");
  EXPECT_TRUE(selection_matches("one\ntwo", "one\r\ntwo"));
  EXPECT_FALSE(selection_matches("one\rtwo", "one\r\ntwo"));
}

TEST_F(UndoTest, AnAccentOfItsOwnIsReselectedWithItsLetter) {
  // "café" with the accent as a code point of its own: five code points, four characters.
  pasted("The ", "Kaffee", "cafe\u0301");
  EXPECT_EQ(undo().value()["status"], "undone");
  EXPECT_EQ(desktop.field_text(kEditor), "The Kaffee");
  EXPECT_EQ(desktop.batches()[1].size(), 2u * 4 + 2) << "one Shift+Left per character";
}

TEST_F(UndoTest, AnEditorThatStopsElsewhereWithinCharactersStillGetsItsTextBack) {
  // This editor stops at every code point but a Latin accent, as GTK's text views stop inside
  // a Devanagari conjunct or before a Thai sara am: the first selection is too short (or, where
  // it joins what the character rules keep apart, too long) and is corrected.
  struct Reselected {
    const char* inserted;
    const char* what;
  };
  const Reselected texts[] = {
      {"\u0928\u092e\u0938\u094d\u0924\u0947 \u0926\u0941\u0928\u093f\u092f\u093e",
       "Devanagari conjuncts"},
      {"\u0e01\u0e33\u0e25\u0e31\u0e07 \u0e17\u0e33", "Thai sara am"},
      {"ok \U0001F44D\U0001F3FD", "an emoji with a skin tone"},
      {"a\n\u0301b", "an accent after a line break, which this editor joins to it"},
  };
  for (const Reselected& text : texts) {
    SCOPED_TRACE(text.what);
    pasted("The ", "original", text.inserted);
    EXPECT_EQ(undo().value()["status"], "undone");
    EXPECT_EQ(desktop.field_text(kEditor), "The original");
  }
}

TEST_F(UndoTest, TheStartOfThePastedTextDeletedIsAChangeEvenAtTheDocumentsStart) {
  pasted("", "Hallo", "Hello");
  desktop.set_field(kEditor, "llo");  // the user deleted "He"
  EXPECT_EQ(undo().value()["reason"], "changed");
  EXPECT_EQ(desktop.field_text(kEditor), "llo");
}

TEST_F(UndoTest, TextTypedAfterThePasteIsNeverOverwritten) {
  pasted("", "Hallo", "Hello");
  desktop.type_text(kEditor, "!!");  // the document now ends "Hello!!"
  CapturedAnswer answer = undo();
  EXPECT_EQ(answer.value(),
            (Json{{"status", "clipboard"}, {"reason", "changed"}, {"mode", "translate"}}));
  EXPECT_EQ(desktop.field_text(kEditor), "Hello!!");
  EXPECT_EQ(desktop.selected_text(kEditor), "") << "the Right arrow dropped the selection";
  EXPECT_EQ(desktop.window(kEditor).caret, 7u) << "the caret stands where the user left it";
  EXPECT_EQ(desktop.calls_starting({"input"}).back(), "input right↓ right↑");
  EXPECT_TRUE(contains(lines,
                       "[Kestro Undo] Selection does not match the replaced text (5 vs 5 "
                       "chars) \u2014 leaving document untouched"));
  EXPECT_EQ(desktop.clipboard_text(), "Hallo");
}

// Chromium moves by the field's direction: in a right-to-left field Shift+Left walks from the
// caret toward the end of the text, so it selects what follows the pasted text, or nothing.
TEST_F(UndoTest, ARightToLeftFieldWhoseLeftArrowWalksForwardGetsItsTextBack) {
  struct Case {
    const char* what;
    const char* typed_after;  // by the user, after the paste
    const char* follows;      // text after the caret
    const char* status;
    const char* document;  // after the undo
  };
  const Case cases[] = {
      {"pasted at the field's end", "", "", "undone",
       "\u0645\u0631\u062d\u0628\u0627 \u0627\u0644\u0639\u0627\u0644\u0645"},
      {"with more text after it", "", " \u064a\u0627 \u0635\u062f\u064a\u0642\u064a", "undone",
       "\u0645\u0631\u062d\u0628\u0627 \u0627\u0644\u0639\u0627\u0644\u0645 "
       "\u064a\u0627 \u0635\u062f\u064a\u0642\u064a"},
      {"typed after the paste", "!!", "", "clipboard",
       "\u0645\u0631\u062d\u0628\u0627 [test reply] world!!"},
  };
  const std::string before = "\u0645\u0631\u062d\u0628\u0627 ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pasted(before, "\u0627\u0644\u0639\u0627\u0644\u0645", "[test reply] world");
    desktop.type_text(kEditor, c.typed_after);
    const std::size_t caret = desktop.window(kEditor).caret;
    desktop.set_field(kEditor, desktop.field_text(kEditor) + c.follows);
    desktop.window(kEditor).caret = caret;
    desktop.window(kEditor).right_to_left = true;
    EXPECT_EQ(undo().value()["status"], std::string(c.status));
    EXPECT_EQ(desktop.field_text(kEditor), c.document);
    EXPECT_EQ(desktop.selected_text(kEditor), "");
  }
}

TEST_F(UndoTest, NothingCopiedBackCountsAsChangedWithZeroCharacters) {
  pasted("", "alt", "li\r\nne");
  desktop.window(kEditor).copy_delay_ms = 10'000;  // the copy never arrives in time
  EXPECT_EQ(undo().value()["reason"], "changed");
  EXPECT_TRUE(contains(lines,
                       "[Kestro Undo] Selection does not match the replaced text (0 vs 6 "
                       "chars) \u2014 leaving document untouched"));
}

TEST_F(UndoTest, AnEmptyReplacedTextIsUndoneByOneBackspaceAndNeverWritten) {
  pasted("say ", "", "dictated words");
  EXPECT_EQ(undo().value()["status"], "undone");
  EXPECT_EQ(desktop.field_text(kEditor), "say ");
  EXPECT_EQ(desktop.calls_starting({"input"}).back(), "input backspace↓ backspace↑");
  EXPECT_TRUE(contains(lines, "[Kestro Undo] Restored 0 chars on window 7"));

  pasted("", "", "x", "shift_insert");
  desktop.external_copy("what the user copied");
  EXPECT_EQ(undo().value()["reason"], "terminal");
  EXPECT_EQ(desktop.clipboard_text(), "what the user copied");
}

// The user went on in another window on another desktop, one that happens to end in the same
// words: the undo must not re-select and delete them there.
TEST_F(UndoTest, ATargetKeptFromTheFrontLeavesTheWindowInFrontAlone) {
  constexpr WindowHandle kOther = 8;
  pasted("say ", "", "dictated words", "ctrl_v", "voice");
  add_program(kOther, 80, "/usr/bin/mousepad", "Mousepad");
  desktop.set_field(kOther, "my dictated words");
  desktop.set_foreground(kOther);
  desktop.refuse_foreground(kEditor);
  EXPECT_EQ(undo().value(),
            (Json{{"status", "clipboard"}, {"reason", "changed"}, {"mode", "voice"}}));
  EXPECT_EQ(desktop.field_text(kOther), "my dictated words");
  EXPECT_EQ(desktop.selected_text(kOther), "");
  EXPECT_EQ(desktop.field_text(kEditor), "say dictated words");
  EXPECT_TRUE(contains(lines,
                       "[Kestro Undo] Window 7 could not be brought to the front \u2014 "
                       "leaving documents untouched"));
}

// A screen locker came up after the replace: the Shift+Left taps and copy keys would go to it.
TEST_F(UndoTest, AKeyboardHeldByAnotherProgramGetsNoKeysAndTheOriginalIsCopied) {
  pasted("Kami makan ", "nasi goreng", "fried rice");
  desktop.set_keyboard_held_elsewhere(true);
  desktop.clear_records();
  EXPECT_EQ(undo().value(),
            (Json{{"status", "clipboard"}, {"reason", "changed"}, {"mode", "translate"}}));
  EXPECT_TRUE(desktop.calls_starting({"input shift↓", "input ctrl↓"}).empty())
      << "no re-selection or copy keys";
  EXPECT_EQ(desktop.field_text(kEditor), "Kami makan fried rice");
  EXPECT_EQ(desktop.clipboard_text(), "nasi goreng");
  EXPECT_TRUE(contains(lines,
                       "[Kestro Undo] Another program holds the keyboard \u2014 leaving "
                       "documents untouched"));
}

TEST_F(UndoTest, AFailedClipboardWriteIsTheAnswer) {
  pasted("", "original", "x", "ctrl_shift_v");
  app.remove_window("main");
  app.remove_window("overlay");
  app.fail_shell_clipboard("no display");
  EXPECT_EQ(undo().error(), "Clipboard write error: no display");
  EXPECT_EQ(undo().value()["status"], "empty") << "the record is gone all the same";
}

TEST_F(UndoTest, ABadExpiryIsAnArgumentErrorAndLeavesTheStashAlone) {
  pasted("", "a", "b");
  EXPECT_NE(undo({{"expiryMinutes", -1}}).error().find("`expiryMinutes`"), std::string::npos);
  EXPECT_TRUE(undo_stash().take().has_value());
}

}  // namespace
}  // namespace kestro
