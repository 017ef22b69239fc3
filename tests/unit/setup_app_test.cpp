#include "app/setup_app.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/second_instance.hpp"
#include "commands/tray_menu.hpp"
#include "shell/fake/fake_app.hpp"

namespace kestro {
namespace {

using ::testing::ElementsAre;

class SetupAppTest : public ::testing::Test {
 protected:
  SetupAppTest() {
    app.mutable_context().default_window_icon = RgbaImage{1, 1, {1, 2, 3, 255}};
    ::testing::internal::CaptureStdout();
  }
  ~SetupAppTest() override { (void)::testing::internal::GetCapturedStdout(); }

  Result<void> setup() {
    return setup_app(app, registry, [this](std::string product) {
      cleanups.push_back(std::move(product));
      return success();
    });
  }

  FakeApp app;
  HotkeyRegistry registry;
  std::vector<std::string> cleanups;
};

TEST_F(SetupAppTest, CreatesTheTrayStartsTheCleanupAndArmsTheDefaults) {
  ASSERT_TRUE(setup().ok());
  FakeTray* tray = app.tray();
  ASSERT_NE(tray, nullptr);
  EXPECT_EQ(app.tray_find("main"), tray);
  EXPECT_EQ(tray->setup.id, "main");
  EXPECT_EQ(tray->tooltips, std::vector<std::string>{"Kestro"});
  ASSERT_EQ(tray->icons.size(), 1u);
  EXPECT_EQ(tray->icons[0].pixels, (std::vector<std::uint8_t>{1, 2, 3, 255}));
  ASSERT_EQ(tray->setup.menu.items.size(), 2u);
  EXPECT_EQ(tray->setup.menu.items[0].id, "show");
  EXPECT_EQ(tray->setup.menu.items[0].text, "Show Kestro Window");
  EXPECT_EQ(tray->setup.menu.items[1].id, "quit");
  EXPECT_EQ(tray->setup.menu.items[1].text, "Quit Kestro");
  for (const TrayMenuItem& item : tray->setup.menu.items) {
    EXPECT_TRUE(item.enabled);
    EXPECT_FALSE(item.accelerator.has_value());
  }
  EXPECT_EQ(cleanups, std::vector<std::string>{"Kestro"});
  EXPECT_EQ(app.shortcuts().claimed.size(), 5u);
  EXPECT_EQ(registry.record, kStartupDefaultShortcuts);
}

TEST_F(SetupAppTest, WithoutAnIconTheTrayStartsWithoutAnImage) {
  app.mutable_context().default_window_icon.reset();
  ASSERT_TRUE(setup().ok());
  EXPECT_TRUE(app.tray()->icons.empty());
}

TEST_F(SetupAppTest, ATrayOrThreadThatCannotBeMadeFailsTheSetup) {
  app.fail_tray_create("no tray");
  auto failed = setup();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "no tray");

  FakeApp other;
  auto no_thread = setup_app(other, registry,
                             [](std::string) -> Result<void> { return make_error("no thread"); });
  ASSERT_FALSE(no_thread.ok());
  EXPECT_EQ(no_thread.error(), "no thread");
}

TEST_F(SetupAppTest, TheTrayShowsTheMainWindowOnALeftClickReleaseOnly) {
  ASSERT_TRUE(setup().ok());
  FakeWindow& main = app.add_window("main", 3);
  const TrayEventHandler& on_event = app.tray()->setup.on_event;
  const TrayEvent ignored[] = {
      {TrayEventKind::Click, MouseButton::Left, MouseButtonState::Down},
      {TrayEventKind::Click, MouseButton::Right, MouseButtonState::Up},
      {TrayEventKind::Click, MouseButton::Middle, MouseButtonState::Up},
      {TrayEventKind::DoubleClick, MouseButton::Left, MouseButtonState::Up},
      {TrayEventKind::Enter, MouseButton::Left, MouseButtonState::Up},
      {TrayEventKind::Move, MouseButton::Left, MouseButtonState::Up},
      {TrayEventKind::Leave, MouseButton::Left, MouseButtonState::Up},
  };
  for (const TrayEvent& event : ignored) on_event(app, event);
  EXPECT_TRUE(app.window_log().empty());
  for (int i = 0; i < 2; ++i) {
    on_event(app, {TrayEventKind::Click, MouseButton::Left, MouseButtonState::Up});
  }
  EXPECT_THAT(app.window_log(), ElementsAre("main show", "main unminimize", "main focus",
                                            "main show", "main unminimize", "main focus"));
  EXPECT_TRUE(main.is_visible());
}

TEST_F(SetupAppTest, TheMenuShowsOrQuits) {
  ASSERT_TRUE(setup().ok());
  const TrayMenuHandler& on_menu = app.tray()->setup.on_menu;
  on_menu(app, "show");  // no main window: nothing
  on_menu(app, "Show");
  on_menu(app, "other");
  EXPECT_TRUE(app.window_log().empty());
  EXPECT_FALSE(app.exit_code().has_value());

  FakeWindow& main = app.add_window("main", 3);
  main.fail("show", "cannot");  // each step runs whatever the one before did
  on_menu(app, "show");
  EXPECT_THAT(app.window_log(), ElementsAre("main show", "main unminimize", "main focus"));
  on_menu(app, "quit");
  EXPECT_EQ(app.exit_code(), 0);
}

TEST(SecondInstance, ShowsTheMainWindowAndTellsThePagesEveryTime) {
  FakeApp app;
  handle_second_instance(app, {"kestro", "--autostart"}, "/home");  // no main window yet
  FakeWindow& main = app.add_window("main", 3);
  (void)main.minimize();
  handle_second_instance(app, {"kestro"}, "/");
  handle_second_instance(app, {}, "");
  EXPECT_THAT(app.window_log(),
              ElementsAre("main minimize", "main show", "main unminimize", "main focus",
                          "main show", "main unminimize", "main focus"));
  ASSERT_EQ(app.events().size(), 3u);
  for (const SentEvent& event : app.events()) {
    EXPECT_EQ(event.name, "second-instance");
    EXPECT_EQ(event.payload, Json(nullptr));
  }
}

}  // namespace
}  // namespace kestro
