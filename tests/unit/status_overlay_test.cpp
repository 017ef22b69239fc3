#include "commands/status_overlay.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shell/fake/fake_app.hpp"

namespace kestro {
namespace {

using ::testing::ElementsAre;

class StatusOverlayTest : public ::testing::Test {
 protected:
  StatusOverlayTest() : overlay(app.add_window("overlay", 20)) {
    overlay.set_outer_size({280, 96});
    app.fake_desktop().set_cursor(ScreenPoint{2500, 300});
    app.fake_desktop().add_monitor({0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true);
    app.fake_desktop().add_monitor({1920, 0, 3840, 1080}, {1920, 0, 3840, 1040});
    ::testing::internal::CaptureStdout();
  }
  ~StatusOverlayTest() override { (void)log(); }

  std::string log() {
    if (!captured_) log_ = ::testing::internal::GetCapturedStdout();
    captured_ = true;
    return log_;
  }

  FakeApp app;
  FakeWindow& overlay;
  OverlayState state;

 private:
  std::string log_;
  bool captured_ = false;
};

TEST_F(StatusOverlayTest, ShowPlacesTheClickThroughPillWithoutFocusAndAnnouncesTheMode) {
  overlay.set_scale(1.5);
  overlay.set_outer_size({420, 144});
  show_overlay_window(state, app, std::nullopt);
  EXPECT_THAT(app.window_log(),
              ElementsAre("overlay set_shadow false", "overlay set_click_through true",
                          "overlay outer_size", "overlay scale_factor", "overlay move_to 2670,878",
                          "overlay set_keep_on_top true", "overlay show"));
  ASSERT_EQ(app.events().size(), 1u);
  EXPECT_EQ(app.events()[0].name, "overlay-start");
  EXPECT_EQ(app.events()[0].payload, Json("translate"));
  EXPECT_EQ(log(), "[Kestro Backend] Status overlay shown (mode: translate)\n");
  EXPECT_EQ(state.generation.load(), 1u);
}

TEST_F(StatusOverlayTest, PointerOffEveryMonitorUsesThePrimaryOne) {
  app.fake_desktop().set_cursor(ScreenPoint{-400, 5000});
  show_overlay_window(state, app, std::string("refine"));
  EXPECT_EQ(app.window_log()[4], "overlay move_to 820,932");
  EXPECT_EQ(app.events()[0].payload, Json("refine"));
}

TEST_F(StatusOverlayTest, PlacementIsSkippedWhenSomethingCannotBeRead) {
  enum class Unreadable { OuterSize, Cursor, Monitor };
  for (Unreadable unreadable : {Unreadable::OuterSize, Unreadable::Cursor, Unreadable::Monitor}) {
    FakeApp fresh;
    FakeWindow& pill = fresh.add_window("overlay", 20);
    fresh.fake_desktop().set_cursor(ScreenPoint{10, 10});
    fresh.fake_desktop().add_monitor({0, 0, 100, 100}, {0, 0, 100, 100});
    if (unreadable == Unreadable::OuterSize) pill.fail("outer_size", "gone");
    if (unreadable == Unreadable::Cursor) fresh.fake_desktop().set_cursor(std::nullopt);
    if (unreadable == Unreadable::Monitor) fresh.fake_desktop().fail_monitor_queries(true);
    show_overlay_window(state, fresh, std::nullopt);
    for (const std::string& step : fresh.window_log()) {
      EXPECT_EQ(step.find("move_to"), std::string::npos) << step;
    }
    EXPECT_EQ(fresh.window_log().back(), "overlay show");
    EXPECT_EQ(fresh.events().size(), 1u);
  }
}

TEST_F(StatusOverlayTest, MarginFallsBackTo12WithoutAScale) {
  overlay.fail("scale_factor", "no scale");
  show_overlay_window(state, app, std::nullopt);
  EXPECT_EQ(app.window_log()[4], "overlay move_to 2740,932");
}

TEST_F(StatusOverlayTest, AMissingWindowStillRaisesTheGenerationAndNothingElse) {
  app.remove_window("overlay");
  show_overlay_window(state, app, std::string("undo"));
  EXPECT_EQ(state.generation.load(), 1u);
  EXPECT_TRUE(app.events().empty());
  EXPECT_EQ(log(), "");
}

TEST_F(StatusOverlayTest, HideSendsTheOutcomeAndHidesAfterItsDelay) {
  const struct {
    std::optional<std::string> status;
    const char* event;
    std::uint64_t delay;
  } cases[] = {
      {"ok", "overlay-done", 300},        {"error", "overlay-error", 1100},
      {"notice", "overlay-notice", 1500}, {"abort", "overlay-stop", 170},
      {"OK", "overlay-stop", 170},        {std::nullopt, "overlay-stop", 170},
  };
  (void)log();
  for (const auto& c : cases) {
    FakeApp fresh;
    (void)fresh.add_window("overlay", 20).show();
    ::testing::internal::CaptureStdout();
    hide_overlay_window(state, fresh, c.status, std::string("Pasted"));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              std::string("[Kestro Backend] Status overlay closing (") + c.event + ")\n");
    ASSERT_EQ(fresh.events().size(), 1u);
    EXPECT_EQ(fresh.events()[0].name, c.event);
    EXPECT_EQ(fresh.events()[0].payload, Json("Pasted"));
    fresh.advance_ms(c.delay - 1);
    EXPECT_TRUE(fresh.find_window("overlay")->is_visible()) << c.event;
    fresh.advance_ms(1);
    EXPECT_FALSE(fresh.find_window("overlay")->is_visible()) << c.event;
  }
}

TEST_F(StatusOverlayTest, ANewerShowKeepsThePillUp) {
  show_overlay_window(state, app, std::nullopt);
  hide_overlay_window(state, app, std::string("ok"), std::nullopt);
  EXPECT_EQ(app.events().back().payload, Json(""));  // no label: the empty text
  app.advance_ms(100);
  show_overlay_window(state, app, std::nullopt);
  app.advance_ms(1000);
  EXPECT_TRUE(overlay.is_visible());

  // Two hides in a row both hide; a phase update after a hide does not keep it up.
  hide_overlay_window(state, app, std::string("ok"), std::nullopt);
  update_overlay_phase(app, "pasting");
  app.advance_ms(300);
  EXPECT_FALSE(overlay.is_visible());
  EXPECT_EQ(app.events().back().name, "overlay-phase");
  EXPECT_EQ(app.events().back().payload, Json("pasting"));
}

TEST_F(StatusOverlayTest, FailedSendsAreIgnored) {
  app.fail_events("no pages");
  show_overlay_window(state, app, std::nullopt);
  hide_overlay_window(state, app, std::string("error"), std::nullopt);
  app.advance_ms(1100);
  EXPECT_FALSE(overlay.is_visible());
  EXPECT_EQ(log(),
            "[Kestro Backend] Status overlay shown (mode: translate)\n"
            "[Kestro Backend] Status overlay closing (overlay-error)\n");
}

}  // namespace
}  // namespace kestro
