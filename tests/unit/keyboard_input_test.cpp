#include "commands/keyboard_input.hpp"

#include "desktop_fixture.hpp"

namespace kestro {
namespace {

class KeyboardInputTest : public DesktopTest {};

TEST_F(KeyboardInputTest, SelectCharsLeftSendsBatchesOfAtMostOneHundredTaps) {
  struct Case {
    std::uint64_t count;
    std::vector<std::size_t> batch_sizes;
    std::vector<std::uint32_t> sleeps;
  };
  const Case cases[] = {
      {0, {}, {40}},
      {1, {4}, {8, 40}},
      {100, {202}, {8, 40}},
      {101, {202, 4}, {8, 8, 40}},
      {250, {202, 202, 102}, {8, 8, 8, 40}},
  };
  for (const auto& c : cases) {
    FakeDesktop fresh;
    select_chars_left(fresh, c.count);
    std::vector<std::size_t> sizes;
    for (const auto& batch : fresh.batches()) sizes.push_back(batch.size());
    EXPECT_EQ(sizes, c.batch_sizes) << c.count;
    EXPECT_EQ(fresh.sleeps(), c.sleeps) << c.count;
    // Each batch holds its own Shift press and release around extended Left taps.
    for (const auto& batch : fresh.batches()) {
      EXPECT_EQ(batch.front(), (KeyEvent{vk::kShift, 0x110, 0}));
      EXPECT_EQ(batch.back(), (KeyEvent{vk::kShift, 0x110, kKeyUp}));
      EXPECT_EQ(batch[1], (KeyEvent{vk::kLeft, 0x125, kKeyExtended}));
      EXPECT_EQ(batch[2], (KeyEvent{vk::kLeft, 0x125, kKeyExtended | kKeyUp}));
    }
  }
}

TEST_F(KeyboardInputTest, FixedSequencesSendOneBatchAndWait) {
  struct Case {
    void (*operation)(Desktop&);
    const char* keys;
    std::vector<std::uint32_t> flags;
    std::uint32_t sleep;
  };
  const Case cases[] = {
      {release_modifier_keys, "ctrl↑ alt↑ shift↑ lwin↑ rwin↑", {2, 2, 2, 2, 2}, 40},
      {send_select_all, "ctrl↓ a↓ a↑ ctrl↑", {0, 0, 2, 2}, 40},
      {tap_right_arrow, "right↓ right↑", {1, 3}, 30},
      {tap_backspace, "backspace↓ backspace↑", {0, 2}, 30},
  };
  for (const auto& c : cases) {
    FakeDesktop fresh;
    c.operation(fresh);
    ASSERT_EQ(fresh.batches().size(), 1u) << c.keys;
    const auto& batch = fresh.batches().front();
    EXPECT_EQ(FakeDesktop::describe(batch), c.keys);
    std::vector<std::uint32_t> flags;
    for (const KeyEvent& event : batch) {
      flags.push_back(event.flags);
      EXPECT_EQ(event.scan, 0x100 + event.vk) << "scan code looked up for every record";
    }
    EXPECT_EQ(flags, c.flags) << c.keys;
    EXPECT_EQ(fresh.sleeps(), std::vector<std::uint32_t>{c.sleep}) << c.keys;
  }
}

// The wait after a batch never ends sooner than asked after the keys went out.
TEST_F(KeyboardInputTest, TheWaitAfterKeysCountsTheTimeTheyTookToGoOut) {
  struct Case {
    std::uint64_t input_ms;
    std::vector<std::uint32_t> sleeps;
  };
  const Case cases[] = {{0, {40}}, {1, {39}}, {12, {28}}, {39, {1}}, {40, {}}, {90, {}}};
  for (const auto& c : cases) {
    FakeDesktop fresh;
    fresh.input_takes(c.input_ms);
    const std::uint64_t before = fresh.monotonic_now_ms();
    send_select_all(fresh);
    EXPECT_EQ(fresh.sleeps(), c.sleeps) << c.input_ms;
    EXPECT_GE(fresh.monotonic_now_ms() - before, 40u) << c.input_ms;
  }
}

TEST_F(KeyboardInputTest, OnlyNavigationInsertAndDeleteAreExtended) {
  for (VirtualKey key = 0; key < 0x100; ++key) {
    bool expected = (key >= 0x21 && key <= 0x28) || key == 0x2D || key == 0x2E;
    EXPECT_EQ(is_extended_key(key), expected) << key;
  }
}

TEST_F(KeyboardInputTest, WaitModifiersReleasedPollsAtMostTwentyFiveTimes) {
  struct Case {
    std::uint64_t held_until_ms;
    std::size_t polls;
  };
  // Released before the first look, after 35 ms, and never.
  const Case cases[] = {{0, 0}, {35, 4}, {100000, 25}};
  for (const auto& c : cases) {
    FakeDesktop fresh;
    fresh.hold_key(vk::kAlt, c.held_until_ms);
    wait_modifiers_released(fresh);
    std::vector<std::uint32_t> expected(c.polls, 10);
    expected.insert(expected.end(), {40, 40});
    EXPECT_EQ(fresh.sleeps(), expected) << c.held_until_ms;
    ASSERT_EQ(fresh.batches().size(), 1u);
    EXPECT_EQ(FakeDesktop::describe(fresh.batches().front()), "ctrl↑ alt↑ shift↑ lwin↑ rwin↑");
  }
}

TEST_F(KeyboardInputTest, ARefusedBatchIsLoggedAndTheWaitsStillRun) {
  desktop.refuse_input(1);
  start_log();
  send_select_all(desktop);
  auto lines = log();
  EXPECT_EQ(lines, std::vector<std::string>{
                       "[Kestro X11] Key input sent no events, error = 1 (1=no XTest extension)"});
  EXPECT_EQ(desktop.sleeps(), std::vector<std::uint32_t>{40});
}

TEST_F(KeyboardInputTest, ForceFocusRestoresAttachesAndKeepsTheFocusedControl) {
  FakeDesktop::FakeWindow& minimised = add_program(7, 70, "/usr/bin/mousepad");
  minimised.iconic = true;
  minimised.focused_control = 77;
  force_focus_window(desktop, 7);
  EXPECT_EQ(desktop.calls_starting({"attach", "detach", "restore", "bring", "set_"}),
            (std::vector<std::string>{"attach 1 170", "restore 7", "bring_to_top 7",
                                      "set_foreground 7", "set_focus 77", "detach 1 170"}));
  EXPECT_EQ(desktop.foreground_window(), 7);
}

TEST_F(KeyboardInputTest, ForceFocusOnOwnThreadOrMissingWindow) {
  add_program(8, 80, "/usr/bin/app").thread = FakeDesktop::kOwnThread;
  force_focus_window(desktop, 8);
  EXPECT_EQ(desktop.calls_starting({"attach", "detach", "restore", "bring", "set_"}),
            (std::vector<std::string>{"bring_to_top 8", "set_foreground 8"}));

  std::size_t before = desktop.calls().size();
  force_focus_window(desktop, 0);
  force_focus_window(desktop, 999);
  EXPECT_EQ(desktop.calls().size(), before);
}

TEST_F(KeyboardInputTest, FocusedControlFallsBackToTheForegroundWindow) {
  EXPECT_EQ(focused_control(desktop), 0);
  add_program(7, 70, "/usr/bin/app");
  desktop.set_foreground(7);
  EXPECT_EQ(focused_control(desktop), 7);
  desktop.window(7).focused_control = 71;
  EXPECT_EQ(focused_control(desktop), 71);
  EXPECT_EQ(
      desktop.calls_starting({"attach", "detach"}),
      (std::vector<std::string>{"attach 1 170", "detach 1 170", "attach 1 170", "detach 1 170"}));
}

}  // namespace
}  // namespace kestro
