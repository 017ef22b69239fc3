#include "app/command_router.hpp"

#include <gtest/gtest.h>

#include "shell/fake/fake_app.hpp"

namespace kestro {
namespace {

class RouterTest : public ::testing::Test {
 protected:
  CapturedAnswer call(const std::string& name, const char* args_json, bool* handled = nullptr) {
    CapturedAnswer answer;
    PageCall page_call = make_call(app, name, parse_json(args_json).value(), answer);
    bool taken = command_router(page_call);
    if (handled != nullptr) *handled = taken;
    if (!taken) {
      EXPECT_FALSE(page_call.reply.answered()) << name;
    }
    return answer;
  }

  FakeApp app;
};

TEST(CommandTable, MatchesEveryNameExactlyAndNothingElse) {
  for (const PageCommand* command : page_commands()) {
    std::string name(command->name);
    EXPECT_EQ(find_page_command(name), command) << name;
    std::string upper = name;
    upper[0] = static_cast<char>(upper[0] - 'a' + 'A');
    EXPECT_EQ(find_page_command(upper), nullptr) << upper;
    EXPECT_EQ(find_page_command(name + " "), nullptr) << name;
    EXPECT_EQ(find_page_command(name.substr(0, name.size() - 1)), nullptr) << name;
  }
  EXPECT_EQ(find_page_command(""), nullptr);
  EXPECT_EQ(find_page_command("is_own_windoW"), nullptr);
}

// Valid arguments for each of the 19 commands: every one is handled and answered once.
TEST_F(RouterTest, EveryCommandIsHandledAndAnsweredOnce) {
  const std::pair<const char*, const char*> calls[] = {
      {"is_own_window", R"({"hwndVal": 0})"},
      {"capture_foreground_hwnd", "{}"},
      {"set_tray_state", R"({"state": "idle"})"},
      {"hide_main_window", "{}"},
      {"write_clipboard_text", R"({"text": "x"})"},
      {"capture_selected_text_from_app", "{}"},
      {"write_and_paste_to_app", R"({"targetHwnd": 1, "text": "x"})"},
      {"detect_terminal_target", R"({"targetHwnd": 1})"},
      {"undo_last_replace", "{}"},
      {"protect_secret", R"({"plaintext": "x"})"},
      {"unprotect_secret", R"({"hex": "00"})"},
      {"update_native_shortcuts",
       R"({"translateShortcut": "Ctrl+Alt+1", "popupShortcut": "Ctrl+Alt+2"})"},
      {"set_shortcuts_suspended", R"({"suspended": true})"},
      {"show_overlay_window", "{}"},
      {"update_overlay_phase", R"({"phase": "translating"})"},
      {"hide_overlay_window", "{}"},
      {"show_review_window",
       R"({"source": "a", "result": "b", "mode": "translate", "targetHwnd": 1, "elapsedMs": 5})"},
      {"present_review_window", R"({"contentHeight": 120.5})"},
      {"close_review_window", "{}"},
  };
  ASSERT_EQ(std::size(calls), page_commands().size());
  for (const auto& [name, args] : calls) {
    bool handled = false;
    CapturedAnswer answer = call(name, args, &handled);
    app.run_tasks();
    EXPECT_TRUE(handled) << name;
    EXPECT_EQ(answer.count, 1) << name;
    if (answer.result && !answer.ok()) {
      // A command still waiting for its body says so; it is never an argument error.
      EXPECT_EQ(answer.error().find("invalid args"), std::string::npos)
          << name << ": " << answer.error();
    }
  }
}

TEST_F(RouterTest, UnknownNamesAreLeftToTheShell) {
  for (const char* name : {"Is_own_window", "is_own_window ", "IS_OWN_WINDOW", "nope", ""}) {
    bool handled = true;
    call(name, "{}", &handled);  // call() checks the reply was left unanswered
    EXPECT_FALSE(handled) << name;
  }
}

TEST_F(RouterTest, ArgumentErrorsStopTheCommandAndNameKeyAndCommand) {
  struct Case {
    const char* command;
    const char* args;
    const char* key;
  };
  const Case cases[] = {
      {"is_own_window", "{}", "hwndVal"},
      {"is_own_window", R"({"hwndVal": "12"})", "hwndVal"},
      {"is_own_window", R"({"hwndVal": 1.5})", "hwndVal"},
      {"is_own_window", "[1]", "hwndVal"},
      {"write_and_paste_to_app", R"({"targetHwnd": "12", "text": "x"})", "targetHwnd"},
      {"write_and_paste_to_app", R"({"targetHwnd": 1})", "text"},
      {"write_and_paste_to_app", R"({"targetHwnd": 1, "text": "x", "eraseInTerminal": "yes"})",
       "eraseInTerminal"},
      {"write_and_paste_to_app", R"({"targetHwnd": 1, "text": "x", "pasteCombo": 3})",
       "pasteCombo"},
      {"undo_last_replace", R"({"expiryMinutes": -1})", "expiryMinutes"},
      {"undo_last_replace", R"({"expiryMinutes": 2.5})", "expiryMinutes"},
      {"set_shortcuts_suspended", R"({"suspended": null})", "suspended"},
      {"set_shortcuts_suspended", R"({"suspended": 1})", "suspended"},
      {"close_review_window", R"({"restoreHwnd": 1.5})", "restoreHwnd"},
      {"show_review_window",
       R"({"source": "a", "result": "b", "mode": "m", "targetHwnd": 1, "elapsedMs": -3})",
       "elapsedMs"},
      {"present_review_window", R"({"contentHeight": "120"})", "contentHeight"},
      {"update_native_shortcuts", R"({"popupShortcut": "Ctrl+Alt+2"})", "translateShortcut"},
      {"set_tray_state", R"({"state": 5})", "state"},
      {"protect_secret", "null", "plaintext"},
  };
  for (const auto& c : cases) {
    CapturedAnswer answer = call(c.command, c.args);
    app.run_tasks();
    ASSERT_EQ(answer.count, 1) << c.command << " " << c.args;
    ASSERT_FALSE(answer.ok()) << c.command << " " << c.args;
    EXPECT_NE(answer.error().find(std::string("`") + c.key + "`"), std::string::npos)
        << c.command << " " << c.args << ": " << answer.error();
    EXPECT_NE(answer.error().find(c.command), std::string::npos) << answer.error();
  }
  EXPECT_TRUE(app.fake_desktop().calls().empty()) << "no command body may run";
}

TEST_F(RouterTest, OptionalNullAndAbsentFlagsAreAccepted) {
  for (const char* args : {R"({"restoreHwnd": null})", "{}", R"({"restoreHwnd": 42})"}) {
    CapturedAnswer answer = call("close_review_window", args);
    ASSERT_EQ(answer.count, 1);
    if (!answer.ok()) {
      EXPECT_EQ(answer.error().find("invalid args"), std::string::npos) << args;
    }
  }
  CapturedAnswer paste = call(
      "write_and_paste_to_app",
      R"({"targetHwnd": 1, "text": "x", "eraseInTerminal": null, "selectAllFirst": null, "undoMode": null})");
  app.run_tasks();
  EXPECT_EQ(paste.error().find("invalid args"), std::string::npos) << paste.error();
}

TEST_F(RouterTest, IsOwnWindowComparesTheOwningProcess) {
  FakeDesktop& desktop = app.fake_desktop();
  desktop.set_own_pid(500);
  desktop.add_window(11, 500);  // ours
  desktop.add_window(22, 900);  // another program's
  desktop.add_window(33, 0);    // no process known
  const std::pair<const char*, bool> cases[] = {
      {R"({"hwndVal": 0})", false},  {R"({"hwndVal": 11})", true},  {R"({"hwndVal": 22})", false},
      {R"({"hwndVal": 33})", false}, {R"({"hwndVal": 44})", false},  // destroyed / never existed
      {R"({"hwndVal": -5})", false},
  };
  for (const auto& [args, expected] : cases) {
    CapturedAnswer answer = call("is_own_window", args);
    ASSERT_TRUE(answer.ok()) << args;
    EXPECT_EQ(answer.value(), Json(expected)) << args;
  }
}

TEST_F(RouterTest, IsOwnWindowOfZeroAsksNothing) {
  call("is_own_window", R"({"hwndVal": 0})");
  EXPECT_TRUE(app.fake_desktop().calls().empty());
}

TEST_F(RouterTest, CaptureForegroundAnswersTheHandleOrZero) {
  EXPECT_EQ(call("capture_foreground_hwnd", "{}").value(), Json(0));
  app.fake_desktop().set_foreground(0x4a00007);
  EXPECT_EQ(call("capture_foreground_hwnd", "null").value(), Json(0x4a00007));
}

TEST_F(RouterTest, UndoIsAnsweredFromATaskAfterTheRouterReturned) {
  bool handled = false;
  CapturedAnswer answer = call("undo_last_replace", R"({"expiryMinutes": 5})", &handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(answer.count, 0);
  EXPECT_EQ(app.queued_tasks(), 1u);
  EXPECT_EQ(app.run_tasks(), 1);
  EXPECT_EQ(answer.count, 1);
}

// The capture and the paste wait on the window in front: they go to the desktop worker and are
// answered from there, so a call sent beside them (the tray's busy state) is not held behind them.
TEST_F(RouterTest, CaptureAndPasteAreAnsweredFromTheDesktopWorker) {
  CapturedAnswer capture = call("capture_selected_text_from_app", "{}");
  CapturedAnswer paste = call("write_and_paste_to_app", R"({"targetHwnd": 1, "text": "x"})");
  CapturedAnswer tray = call("set_tray_state", R"({"state": "busy"})");
  EXPECT_EQ(tray.count, 1);
  EXPECT_EQ(capture.count, 0);
  EXPECT_EQ(paste.count, 0);
  EXPECT_EQ(app.queued_desktop_tasks(), 2u);
  EXPECT_EQ(app.run_tasks(), 2);
  EXPECT_EQ(capture.count, 1);
  EXPECT_EQ(paste.count, 1);
}

TEST_F(RouterTest, HideMainWindowMinimisesThenHidesAndAnswersNull) {
  EXPECT_EQ(call("hide_main_window", "{}").value(), Json(nullptr));  // no main window: nothing
  EXPECT_TRUE(app.window_log().empty());

  app.add_window("main", 7);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(call("hide_main_window", "{}").value(), Json(nullptr));
  EXPECT_EQ(app.window_log(),
            (std::vector<std::string>{"main minimize", "main hide", "main minimize", "main hide"}));
}

TEST_F(RouterTest, HideMainWindowReportsTheFirstFailingStep) {
  FakeWindow& main = app.add_window("main", 7);
  main.fail("minimize", "cannot minimise");
  CapturedAnswer answer = call("hide_main_window", "{}");
  EXPECT_EQ(answer.error(), "cannot minimise");
  EXPECT_EQ(app.window_log(), std::vector<std::string>{"main minimize"});
}

TEST_F(RouterTest, SetTrayStateWithoutTrayAnswersNull) {
  EXPECT_EQ(call("set_tray_state", R"({"state": "busy"})").value(), Json(nullptr));
}

TEST_F(RouterTest, SetTrayStateShowsTheDefaultIconForAnyOtherState) {
  FakeTray& tray = app.add_tray();
  CapturedAnswer no_icon = call("set_tray_state", R"({"state": "idle"})");
  EXPECT_EQ(no_icon.error(), "no default icon");

  app.mutable_context().default_window_icon = RgbaImage{1, 1, {1, 2, 3, 4}};
  for (const char* state : {"idle", "", "BUSY", "Recording"}) {
    Json args = {{"state", state}};
    CapturedAnswer answer = call("set_tray_state", args.dump().c_str());
    EXPECT_EQ(answer.value(), Json(nullptr)) << state;
  }
  EXPECT_EQ(tray.icons.size(), 4u);
  EXPECT_EQ(tray.tooltips, std::vector<std::string>(4, "Kestro"));
}

// The tray shows "recording" exactly while the voice dialog is open: the main page is kept live
// that long, also where no tray icon exists, and rests again afterwards.
TEST_F(RouterTest, SetTrayStateKeepsTheMainPageLiveOnlyWhileRecording) {
  app.add_window("main", 7);
  for (const char* state : {"recording", "busy", "recording", "idle", "Recording"}) {
    Json args = {{"state", state}};
    EXPECT_EQ(call("set_tray_state", args.dump().c_str()).value(), Json(nullptr)) << state;
  }
  EXPECT_EQ(app.window_log(),
            (std::vector<std::string>{
                "main keep_page_live_while_hidden true", "main keep_page_live_while_hidden false",
                "main keep_page_live_while_hidden true", "main keep_page_live_while_hidden false",
                "main keep_page_live_while_hidden false"}));
}

TEST_F(RouterTest, SetTrayStateKeepsTheTooltipWhenTheIconFails) {
  FakeTray& tray = app.add_tray();
  app.mutable_context().default_window_icon = RgbaImage{1, 1, {1, 2, 3, 4}};
  tray.icon_failure = "tray gone";
  EXPECT_EQ(call("set_tray_state", R"({"state": "idle"})").error(), "tray gone");
  EXPECT_TRUE(tray.tooltips.empty());
}

}  // namespace
}  // namespace kestro
