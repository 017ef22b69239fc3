// Google Test first: Xlib defines None, Bool and Status as macros, which its names would meet.
#include <gtest/gtest.h>

#include "platform/x11/x_error_trap.hpp"

#include <X11/Xatom.h>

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
  // One request that waits for its answer.
  void read_name(Window window) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display_, window, XA_WM_NAME, 0, 64, False, AnyPropertyType, &type, &format,
                       &items, &after, &data);
    if (data != nullptr) XFree(data);
  }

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

// A trapped call that ends in a request waiting for its reply has read every error before that
// reply: the trap learns of them without a round trip of its own, and of none that did not occur.
TEST_F(ErrorTrapTest, ATrapEndingInAnAnsweredRequestNeedsNoSyncOfItsOwn) {
  struct Case {
    const char* name;
    bool fail_first;   // a failing request without an answer before the answered one
    bool ask_of_gone;  // the answered request asks about a window that is gone
    bool fails;
  };
  const Case cases[] = {
      {"answered request alone", false, false, false},
      {"answered request that fails", false, true, true},
      {"failing request before an answered one", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unsigned long before = 0;
    bool failed = false;
    {
      ErrorTrap trap(display_);
      before = NextRequest(display_);
      if (c.fail_first) failing_request(display_);
      read_name(c.ask_of_gone ? gone_ : window_);
      failed = trap.failed();
    }
    EXPECT_EQ(failed, c.fails);
    EXPECT_EQ(NextRequest(display_) - before, c.fail_first ? 2U : 1U)
        << "the trap made requests of its own";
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
