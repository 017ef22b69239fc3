#include "commands/hotkey_registry.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "commands/accelerator.hpp"
#include "commands/hotkey_dispatch.hpp"
#include "shell/fake/fake_app.hpp"

namespace kestro {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Captures standard output, where the log lines go.
class HotkeyRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { ::testing::internal::CaptureStdout(); }
  std::string log() {
    if (!captured_) {
      log_ = ::testing::internal::GetCapturedStdout();
      captured_ = true;
    }
    return log_;
  }
  void TearDown() override { (void)log(); }

  ShortcutEvent press(const char* accelerator, ShortcutState state = ShortcutState::Pressed) {
    return ShortcutEvent{*parse_accelerator(accelerator), state};
  }

  HotkeyRegistry registry;
  FakeApp app;

 private:
  std::string log_;
  bool captured_ = false;
};

TEST_F(HotkeyRegistryTest, RegistersAllFiveAndAnswersTheCount) {
  std::string answer = update_native_shortcuts(
      registry, app,
      shortcut_set_from("Ctrl+Alt+1", "Ctrl+Alt+2", std::nullopt, std::nullopt, std::nullopt));
  EXPECT_EQ(answer, "Registered 5/5 shortcuts");
  EXPECT_EQ(log(),
            "[Kestro Backend] Registered Translate Shortcut: Ctrl+Alt+1\n"
            "[Kestro Backend] Registered Popup Shortcut: Ctrl+Alt+2\n"
            "[Kestro Backend] Registered Refine Shortcut: Ctrl+Alt+3\n"
            "[Kestro Backend] Registered Voice Shortcut: Ctrl+Alt+4\n"
            "[Kestro Backend] Registered Undo Shortcut: Ctrl+Alt+Z\n"
            "[Kestro Backend] 5/5 shortcuts armed\n");
  EXPECT_EQ(app.shortcuts().calls.front(), "release_all");
  EXPECT_THAT(app.shortcuts().calls,
              ElementsAre("release_all", "claim 0x00090006", "claim 0x00090007", "claim 0x00090008",
                          "claim 0x00090009", "claim 0x0009002C"));
  EXPECT_EQ(registry.record, kStartupDefaultShortcuts);
}

// Each outcome of one registration: its log line, its failure item and the slot it leaves.
TEST_F(HotkeyRegistryTest, OutcomesOfOneRegistration) {
  struct Case {
    const char* accelerator;
    bool claimed_before;
    bool taken;
    const char* log;
    const char* failure;  // "" for none
    bool armed;
  };
  const Case cases[] = {
      {"Ctrl+Alt", false, false,
       "[Kestro Backend] Translate Shortcut 'Ctrl+Alt' has an unsupported key\n",
       "Translate=Ctrl+Alt (unsupported key)", false},
      {"Ctrl+Esc", false, false,
       "[Kestro Backend] Translate Shortcut 'Ctrl+Esc' has an unsupported key\n",
       "Translate=Ctrl+Esc (unsupported key)", false},
      {" ctrl + ALT + z", true, false,
       "[Kestro Backend] Translate Shortcut already bound:  ctrl + ALT + z\n", "", true},
      {"Ctrl+Alt+3", false, false, "[Kestro Backend] Registered Translate Shortcut: Ctrl+Alt+3\n",
       "", true},
      {"Ctrl+Alt+3", false, true,
       "[Kestro Backend] Failed Translate Shortcut Ctrl+Alt+3: the combination is held by another "
       "program\n",
       "Translate=Ctrl+Alt+3 (taken by another app)", false},
  };
  (void)log();  // each case captures its own
  for (const Case& c : cases) {
    ::testing::internal::CaptureStdout();
    FakeShortcuts service;
    auto combination = parse_accelerator(c.accelerator);
    if (c.claimed_before) service.claimed[combination->id] = *combination;
    if (c.taken) service.taken.push_back(combination->id);
    ArmedHotkey slot;
    std::vector<std::string> failures;
    register_shortcut(slot, failures, &service, "Translate", c.accelerator);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.log) << c.accelerator;
    EXPECT_EQ(failures, std::string(c.failure).empty() ? std::vector<std::string>{}
                                                       : std::vector<std::string>{c.failure})
        << c.accelerator;
    EXPECT_EQ(!slot.empty(), c.armed) << c.accelerator;
    if (c.armed) {
      EXPECT_EQ(slot, *combination) << c.accelerator;
    }
  }
}

TEST_F(HotkeyRegistryTest, ATakenCombinationIsReportedAndTheOthersStillArm) {
  app.shortcuts().taken.push_back(parse_accelerator("Ctrl+Alt+3")->id);
  std::string answer = update_native_shortcuts(
      registry, app,
      shortcut_set_from("Ctrl+Alt+1", "Ctrl+Alt+2", std::nullopt, std::nullopt, std::nullopt));
  EXPECT_EQ(answer, "Registered 4/5 shortcuts. Failed: Refine=Ctrl+Alt+3 (taken by another app)");
  EXPECT_TRUE(registry.slots[2].empty());
  EXPECT_THAT(log(), HasSubstr("[Kestro Backend] 4/5 shortcuts armed\n"));
}

TEST_F(HotkeyRegistryTest, FailureItemsAreJoinedInActionOrder) {
  std::string answer = update_native_shortcuts(
      registry, app, shortcut_set_from("", "Ctrl+Alt+2", "Ctrl+Q+Nope", std::nullopt, "Alt"));
  EXPECT_EQ(answer,
            "Registered 2/5 shortcuts. Failed: Translate= (unsupported key), "
            "Refine=Ctrl+Q+Nope (unsupported key), Undo=Alt (unsupported key)");
}

TEST_F(HotkeyRegistryTest, TheSameCombinationTwiceIsAlreadyBoundAndOnlyTheFirstFires) {
  std::string answer = update_native_shortcuts(
      registry, app,
      shortcut_set_from("Ctrl+Alt+1", "ctrl+alt+1", std::nullopt, std::nullopt, std::nullopt));
  EXPECT_EQ(answer, "Registered 5/5 shortcuts");
  EXPECT_THAT(log(), HasSubstr("[Kestro Backend] Popup Shortcut already bound: ctrl+alt+1\n"));

  dispatch_hotkey_action(registry, app, press("Ctrl+Alt+1"));
  ASSERT_EQ(app.events().size(), 1u);
  EXPECT_EQ(app.events()[0].name, "hotkey-action");
  EXPECT_EQ(app.events()[0].payload, Json("translate"));
}

TEST_F(HotkeyRegistryTest, DispatchSendsOneEventPerPressAndNothingForReleases) {
  update_native_shortcuts(
      registry, app,
      shortcut_set_from("Ctrl+Alt+1", "Ctrl+Alt+2", std::nullopt, std::nullopt, std::nullopt));
  (void)log();
  ::testing::internal::CaptureStdout();
  dispatch_hotkey_action(registry, app, press("Ctrl+Alt+Z"));
  dispatch_hotkey_action(registry, app, press("Ctrl+Alt+Z", ShortcutState::Released));
  dispatch_hotkey_action(registry, app, press("Ctrl+Shift+Z"));  // armed nowhere
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[Kestro Hotkey Triggered] Action: undo\n");
  ASSERT_EQ(app.events().size(), 1u);
  EXPECT_EQ(app.events()[0].payload, Json("undo"));
}

// The voice dialog records in the main page: a voice press wakes a page that rests in the tray
// (the web engine would hold its microphone request back); the other presses leave it resting.
TEST_F(HotkeyRegistryTest, OnlyAVoicePressKeepsTheMainPageLiveWhileHidden) {
  app.add_window("main", 7);
  update_native_shortcuts(
      registry, app,
      shortcut_set_from("Ctrl+Alt+1", "Ctrl+Alt+2", std::nullopt, std::nullopt, std::nullopt));
  for (const char* other : {"Ctrl+Alt+1", "Ctrl+Alt+2", "Ctrl+Alt+3", "Ctrl+Alt+Z"}) {
    dispatch_hotkey_action(registry, app, press(other));
  }
  EXPECT_TRUE(app.window_log().empty());
  dispatch_hotkey_action(registry, app, press("Ctrl+Alt+4"));
  EXPECT_EQ(app.window_log(), std::vector<std::string>{"main keep_page_live_while_hidden true"});
  ASSERT_EQ(app.events().size(), 5u);
  EXPECT_EQ(app.events().back().payload, Json("voice"));

  // Without a main window the press still reaches the pages.
  app.remove_window("main");
  dispatch_hotkey_action(registry, app, press("Ctrl+Alt+4"));
  EXPECT_EQ(app.events().size(), 6u);
}

TEST_F(HotkeyRegistryTest, DispatchComparesKeyAndModifiersNotTheId) {
  registry.slots[1] = ArmedHotkey{kModAlt, 0xdead, 19};  // a stale id must not matter
  registry.slots[3] = ArmedHotkey{kModAlt, 0, kNoKeyCode};
  ShortcutEvent event{ArmedHotkey{kModAlt, combination_id(kModAlt, 19), 19},
                      ShortcutState::Pressed};
  dispatch_hotkey_action(registry, app, event);
  ASSERT_EQ(app.events().size(), 1u);
  EXPECT_EQ(app.events()[0].payload, Json("popup"));

  // An empty slot never matches, whatever its modifiers.
  ShortcutEvent empty_key{ArmedHotkey{kModAlt, 0, kNoKeyCode}, ShortcutState::Pressed};
  dispatch_hotkey_action(registry, app, empty_key);
  EXPECT_EQ(app.events().size(), 1u);
}

TEST_F(HotkeyRegistryTest, SuspendingReleasesEverythingAndResumingRestoresTheRecord) {
  update_native_shortcuts(
      registry, app,
      shortcut_set_from("Ctrl+Alt+1", "Ctrl+Alt+2", std::nullopt, std::nullopt, std::nullopt));
  set_shortcuts_suspended(registry, app, true);
  EXPECT_TRUE(app.shortcuts().claimed.empty());
  for (const ArmedHotkey& slot : registry.slots) EXPECT_TRUE(slot.empty());
  EXPECT_TRUE(registry.record.has_value());
  dispatch_hotkey_action(registry, app, press("Ctrl+Alt+1"));
  EXPECT_TRUE(app.events().empty());

  set_shortcuts_suspended(registry, app, false);
  EXPECT_EQ(app.shortcuts().claimed.size(), 5u);
  dispatch_hotkey_action(registry, app, press("Ctrl+Alt+1"));
  EXPECT_EQ(app.events().size(), 1u);
  std::string lines = log();
  EXPECT_THAT(lines, HasSubstr("[Kestro Backend] Global shortcuts released for recording\n"));
  EXPECT_THAT(lines, HasSubstr("[Kestro Backend] 5/5 shortcuts armed\n"
                               "[Kestro Backend] Global shortcuts restored\n"));
  // Fresh registration lines after resuming.
  std::size_t first = lines.find("Registered Translate Shortcut");
  EXPECT_NE(lines.find("Registered Translate Shortcut", first + 1), std::string::npos);
}

TEST_F(HotkeyRegistryTest, ResumingWithNothingOnRecordRegistersNothing) {
  set_shortcuts_suspended(registry, app, false);
  EXPECT_EQ(log(), "[Kestro Backend] Resume requested with no combos on record\n");
  EXPECT_TRUE(app.shortcuts().calls.empty());
}

TEST_F(HotkeyRegistryTest, StartupDefaultsArmOnceUnlessThePageWasFirst) {
  register_startup_defaults(registry, app);
  EXPECT_EQ(registry.record, kStartupDefaultShortcuts);
  EXPECT_EQ(app.shortcuts().claimed.size(), 5u);

  HotkeyRegistry page_first;
  FakeApp other;
  update_native_shortcuts(page_first, other,
                          shortcut_set_from("F9", "F10", std::nullopt, std::nullopt, std::nullopt));
  other.shortcuts().calls.clear();
  register_startup_defaults(page_first, other);
  EXPECT_TRUE(other.shortcuts().calls.empty());
  EXPECT_EQ((*page_first.record)[0], "F9");
  EXPECT_THAT(log(), HasSubstr("[Kestro Backend] Startup defaults skipped: frontend already "
                               "registered shortcuts\n"));
}

TEST_F(HotkeyRegistryTest, WithoutAServiceNothingArmsAndEveryActionFails) {
  app.remove_shortcut_service();
  std::string answer = update_native_shortcuts(
      registry, app,
      shortcut_set_from("Ctrl+Alt+1", "Ctrl+Alt+2", std::nullopt, std::nullopt, std::nullopt));
  EXPECT_THAT(answer, HasSubstr("Registered 0/5 shortcuts. Failed: Translate=Ctrl+Alt+1 (taken by "
                                "another app)"));
}

}  // namespace
}  // namespace kestro
