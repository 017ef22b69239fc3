#include "commands/review_popup.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "commands/window_events.hpp"
#include "shell/fake/fake_app.hpp"

namespace kestro {
namespace {

using ::testing::ElementsAre;

class ReviewPopupTest : public ::testing::Test {
 protected:
  ReviewPopupTest() : review(app.add_window("review", 30)), main(app.add_window("main", 10)) {
    review.set_scale(1.25);
    app.fake_desktop().set_cursor(ScreenPoint{1000, 500});
    app.fake_desktop().add_monitor({0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true);
    ::testing::internal::CaptureStdout();
  }
  ~ReviewPopupTest() override { (void)log(); }

  std::string log() {
    if (!captured_) log_ = ::testing::internal::GetCapturedStdout();
    captured_ = true;
    return log_;
  }

  ShowReviewWindowArgs payload(std::string mode = "translate") {
    return ShowReviewWindowArgs{"halo", "hello", std::move(mode), 4242, 830, true};
  }

  void lose_focus() {
    WindowEvent event{WindowEventKind::Unfocused};
    handle_window_event(state, app, review, event);
  }

  std::vector<std::string> moves() {
    std::vector<std::string> found;
    for (const std::string& step : app.window_log()) {
      if (step.find("move_to") != std::string::npos) found.push_back(step);
    }
    return found;
  }

  FakeApp app;
  FakeWindow& review;
  FakeWindow& main;
  ReviewState state;

 private:
  std::string log_;
  bool captured_ = false;
};

TEST_F(ReviewPopupTest, ShowSendsThePayloadWithoutShowingTheWindow) {
  ASSERT_TRUE(show_review_window(state, app, payload()).ok());
  ASSERT_EQ(app.events().size(), 1u);
  EXPECT_EQ(app.events()[0].name, "review-show");
  EXPECT_EQ(app.events()[0].payload, (Json{{"source", "halo"},
                                           {"result", "hello"},
                                           {"mode", "translate"},
                                           {"targetHwnd", 4242},
                                           {"elapsedMs", 830},
                                           {"streaming", true}}));
  EXPECT_TRUE(app.window_log().empty());
  EXPECT_EQ(log(), "[Kestro Review] Payload sent (mode: translate, target window 4242)\n");
}

TEST_F(ReviewPopupTest, ShowAnswersTheSendErrorAndLogsNothing) {
  app.fail_events("no page listens");
  auto shown = show_review_window(state, app, payload());
  ASSERT_FALSE(shown.ok());
  EXPECT_EQ(shown.error(), "no page listens");
  EXPECT_EQ(log(), "");
}

TEST_F(ReviewPopupTest, PresentSizesPlacesShowsAndFocusesBesideThePointer) {
  ASSERT_TRUE(show_review_window(state, app, payload()).ok());
  present_review_window(state, app, 300);
  EXPECT_THAT(app.window_log(),
              ElementsAre("review set_shadow false", "review resize_to 420x300",
                          "review scale_factor", "review scale_factor", "review move_to 1020,520",
                          "review set_keep_on_top true", "review show", "review focus"));
  EXPECT_THAT(log(), ::testing::EndsWith("[Kestro Review] Presented at 525x375 px\n"));
}

TEST_F(ReviewPopupTest, BothDirectionsFlipNearTheBottomRightCorner) {
  app.fake_desktop().set_cursor(ScreenPoint{1800, 900});
  present_review_window(state, app, 300);
  EXPECT_THAT(moves(), ElementsAre("review move_to 1255,505"));
}

TEST_F(ReviewPopupTest, ContentHeightIsClampedAndTheScaleDefaultsToOne) {
  review.fail("scale_factor", "no scale");
  present_review_window(state, app, 100);
  present_review_window(state, app, 1000);
  EXPECT_EQ(app.window_log()[1], "review resize_to 420x150");
  EXPECT_THAT(log(), ::testing::HasSubstr("Presented at 420x150 px\n"));
  EXPECT_THAT(log(), ::testing::HasSubstr("Presented at 420x420 px\n"));
}

TEST_F(ReviewPopupTest, LaterPresentationsKeepTheFirstAnchorUntilTheNextShow) {
  ASSERT_TRUE(show_review_window(state, app, payload()).ok());
  present_review_window(state, app, 200);
  app.fake_desktop().set_cursor(ScreenPoint{100, 100});
  present_review_window(state, app, 200);
  ASSERT_TRUE(show_review_window(state, app, payload()).ok());
  present_review_window(state, app, 200);
  EXPECT_THAT(moves(), ElementsAre("review move_to 1020,520", "review move_to 1020,520",
                                   "review move_to 120,120"));
}

TEST_F(ReviewPopupTest, WithoutPointerOrMonitorThePopupShowsWhereItWas) {
  app.fake_desktop().set_cursor(std::nullopt);
  present_review_window(state, app, 200);
  app.fake_desktop().set_cursor(ScreenPoint{5, 5});
  app.fake_desktop().fail_monitor_queries(true);
  ASSERT_TRUE(show_review_window(state, app, payload()).ok());
  present_review_window(state, app, 200);
  EXPECT_TRUE(moves().empty());
  EXPECT_TRUE(review.is_visible());
}

TEST_F(ReviewPopupTest, FocusLossDismissesOnlyOnceArmed) {
  ASSERT_TRUE(show_review_window(state, app, payload()).ok());
  present_review_window(state, app, 200);
  app.advance_ms(100);
  lose_focus();  // too early: the popup stays
  EXPECT_TRUE(review.is_visible());
  app.advance_ms(150);
  EXPECT_TRUE(state.dismiss_armed.load());
  lose_focus();
  lose_focus();  // one arming, one dismissal
  EXPECT_FALSE(review.is_visible());
  ASSERT_EQ(app.events().back().name, "review-dismissed");
  EXPECT_EQ(app.events().back().payload, Json(nullptr));
  std::string lines = log();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 3) << lines;
  EXPECT_THAT(lines, ::testing::EndsWith("[Kestro Review] Dismissed by click outside\n"));
}

TEST_F(ReviewPopupTest, AShowOrACloseVoidsAPendingArming) {
  ASSERT_TRUE(show_review_window(state, app, payload()).ok());
  present_review_window(state, app, 200);
  ASSERT_TRUE(show_review_window(state, app, payload()).ok());
  app.advance_ms(300);
  EXPECT_FALSE(state.dismiss_armed.load());

  present_review_window(state, app, 200);
  close_review_window(state, app, std::nullopt);
  app.advance_ms(300);
  EXPECT_FALSE(state.dismiss_armed.load());
}

TEST_F(ReviewPopupTest, CloseHidesGivesTheFocusBackAndSendsNoDismissal) {
  app.fake_desktop().add_window(4242, 77);
  present_review_window(state, app, 200);
  app.advance_ms(250);
  close_review_window(state, app, WindowHandle{4242});
  lose_focus();  // the focus loss that hiding causes
  EXPECT_FALSE(review.is_visible());
  EXPECT_THAT(app.fake_desktop().calls_starting({"set_foreground"}),
              ElementsAre("set_foreground 4242"));
  EXPECT_EQ(app.fake_desktop().foreground_window(), 4242);
  for (const SentEvent& event : app.events()) EXPECT_NE(event.name, "review-dismissed");
}

TEST_F(ReviewPopupTest, CloseWithoutRestoreOrWindowLeavesTheFocusAlone) {
  close_review_window(state, app, WindowHandle{0});
  app.remove_window("review");
  close_review_window(state, app, std::nullopt);
  EXPECT_EQ(state.generation.load(), 2u);
  for (const std::string& call : app.fake_desktop().calls()) {
    EXPECT_EQ(call.find("set_foreground"), std::string::npos);
  }
  present_review_window(state, app, 200);  // missing: skipped, nothing logged
  EXPECT_EQ(log(), "");
}

TEST(WindowEvents, CloseRequestsHideInsteadOfClosing) {
  for (const char* label : {"main", "overlay", "review"}) {
    FakeApp app;
    FakeWindow& window = app.add_window(label, 5);
    (void)window.show();
    ReviewState state;
    WindowEvent close{WindowEventKind::CloseRequested};
    handle_window_event(state, app, window, close);
    EXPECT_TRUE(close.close_vetoed) << label;
    EXPECT_FALSE(window.is_visible()) << label;
    if (std::string(label) == "main") {
      EXPECT_THAT(app.window_log(), ElementsAre("main show", "main minimize", "main hide"));
    }
  }
}

TEST(WindowEvents, TheMainWindowsCloseIsVetoedEvenWhenHidingFails) {
  FakeApp app;
  FakeWindow& main = app.add_window("main", 5);
  main.fail("minimize", "no");
  ReviewState state;
  WindowEvent close{WindowEventKind::CloseRequested};
  handle_window_event(state, app, main, close);
  EXPECT_TRUE(close.close_vetoed);
}

TEST(WindowEvents, OtherEventsAreLeftAlone) {
  FakeApp app;
  FakeWindow& main = app.add_window("main", 5);
  FakeWindow& other = app.add_window("settings", 6);
  ReviewState state;
  state.dismiss_armed = true;
  for (WindowEventKind kind : {WindowEventKind::Focused, WindowEventKind::Unfocused}) {
    WindowEvent event{kind};
    handle_window_event(state, app, main, event);
    EXPECT_FALSE(event.close_vetoed);
  }
  WindowEvent close{WindowEventKind::CloseRequested};
  handle_window_event(state, app, other, close);
  EXPECT_FALSE(close.close_vetoed);
  EXPECT_TRUE(state.dismiss_armed.load());
  EXPECT_TRUE(app.events().empty());
}

}  // namespace
}  // namespace kestro
