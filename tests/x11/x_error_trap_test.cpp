// Google Test first: Xlib defines None, Bool and Status as macros, which its names would meet.
#include <gtest/gtest.h>

#include "platform/x11/x_error_trap.hpp"

#include <atomic>
#include <chrono>
#include <thread>

#include "untrapped_errors.hpp"
#include "xvfb_suite.hpp"

namespace kestro::x11 {
namespace {

using kestro::testing::untrapped_errors;
using kestro::testing::XvfbSuite;

class ErrorTrapTest : public XvfbSuite {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_->running()) << "Xvfb did not start";
    display_ = XOpenDisplay(server_->display().c_str());
    ASSERT_NE(display_, nullptr);
    Window root = DefaultRootWindow(display_);
    window_ = XCreateSimpleWindow(display_, root, 0, 0, 10, 10, 0, 0, 0);
    gone_ = XCreateSimpleWindow(display_, root, 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(display_, gone_);
    XSync(display_, False);
    untrapped_errors = 0;
  }
  void TearDown() override {
    if (display_ != nullptr) XCloseDisplay(display_);
  }

  // A request that fails (BadWindow) and one that succeeds; neither waits for an answer.
  void failing_request(Display* display) { XMapWindow(display, gone_); }
  void good_request(Display* display) { XMapWindow(display, window_); }

  Display* display_ = nullptr;
  Window window_ = None;
  Window gone_ = None;
};

TEST_F(ErrorTrapTest, TakesTheErrorsOfTheRequestsMadeUnderIt) {
  {
    ErrorTrap trap(display_);
    failing_request(display_);
    EXPECT_TRUE(trap.failed());
    EXPECT_EQ(trap.error_code(), BadWindow);
  }
  {
    ErrorTrap trap(display_);
    good_request(display_);
    EXPECT_FALSE(trap.failed());
  }
  EXPECT_EQ(untrapped_errors, 0);
}

// The error of a request made before a trap was set can arrive while it is set: it is not the
// trap's, whether the trap is the first one or nested in one that was set before the request.
TEST_F(ErrorTrapTest, AnErrorOfAnEarlierRequestIsNotTheTraps) {
  failing_request(display_);
  XFlush(display_);
  {
    ErrorTrap trap(display_);
    good_request(display_);
    EXPECT_FALSE(trap.failed());
  }
  EXPECT_EQ(untrapped_errors, 1) << "the earlier request's error went to the handler before";

  ErrorTrap outer(display_);
  failing_request(display_);
  {
    ErrorTrap inner(display_);
    good_request(display_);
    EXPECT_FALSE(inner.failed());
  }
  EXPECT_TRUE(outer.failed());
  EXPECT_EQ(outer.error_code(), BadWindow);
}

// Threads that share a connection (as the program's commands do, on the UI thread and an undo
// task's worker) each learn of their own requests' errors, never of another's.
TEST_F(ErrorTrapTest, ThreadsSharingADisplayEachTakeOnlyTheirOwnErrors) {
  constexpr int kRounds = 300;
  std::atomic<int> good_failed{0};
  std::atomic<int> failing_passed{0};
  std::thread good([&] {
    for (int i = 0; i < kRounds; ++i) {
      ErrorTrap trap(display_);
      good_request(display_);
      if (trap.failed()) ++good_failed;
    }
  });
  std::thread failing([&] {
    for (int i = 0; i < kRounds; ++i) {
      ErrorTrap trap(display_);
      failing_request(display_);
      // The error is on its way while the other thread reads the connection.
      XFlush(display_);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      if (!trap.failed()) ++failing_passed;
    }
  });
  good.join();
  failing.join();
  EXPECT_EQ(good_failed, 0) << "a trap took another thread's error";
  EXPECT_EQ(failing_passed, 0) << "a trap missed its own error";
  EXPECT_EQ(untrapped_errors, 0);
}

}  // namespace
}  // namespace kestro::x11
