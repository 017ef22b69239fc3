// Google Test first: Xlib defines None, Bool and Status as macros, which its names would meet.
#include <gtest/gtest.h>

#include "platform/x11/x11_served_connection.hpp"

#include <X11/Xatom.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/x11/x_error_trap.hpp"
#include "untrapped_errors.hpp"
#include "xvfb_suite.hpp"

namespace kestro::x11 {
namespace {

using namespace std::chrono_literals;
using kestro::testing::untrapped_errors;
using kestro::testing::XvfbSuite;

constexpr auto kLimit = 5000ms;

// Waits for a condition that another thread makes true; false when it never does.
template <class Condition>
bool eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + kLimit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

class ServedConnectionTest : public XvfbSuite {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_->running()) << "Xvfb did not start";
    install_error_handler();
    connection_ = ServedConnection::open();
    ASSERT_NE(connection_, nullptr);
    untrapped_errors = 0;
  }

  std::unique_ptr<ServedConnection> connection_;
};

// Jobs run on the thread, in order, and an event another client causes reaches the round without
// anything else waking the thread.
TEST_F(ServedConnectionTest, RunsJobsOnItsThreadAndHandsEventsToTheRound) {
  Display* display = connection_->display();
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(display, window, PropertyChangeMask);
  XFlush(display);
  std::atomic<int> property_changes{0};
  connection_->start(
      [&] {
        connection_->read_pending([&](XEvent& event) {
          if (event.type == PropertyNotify) ++property_changes;
        });
        return -1;
      },
      ServedConnection::Errors::TrappedForLife);

  const std::thread::id caller = std::this_thread::get_id();
  auto first =
      connection_->call<std::thread::id>([] { return std::this_thread::get_id(); }, kLimit);
  ASSERT_TRUE(first.has_value());
  EXPECT_NE(*first, caller);
  int order = 0;
  EXPECT_TRUE(connection_->post([&] { order = order * 10 + 1; }));
  auto second = connection_->call<int>([&] { return order * 10 + 2; }, kLimit);
  EXPECT_EQ(second, 12);

  Display* other = XOpenDisplay(server_->display().c_str());
  ASSERT_NE(other, nullptr);
  long value = 1;
  XChangeProperty(other, window, XA_WM_NAME, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&value), 1);
  XFlush(other);
  EXPECT_TRUE(eventually([&] { return property_changes.load() == 1; }));
  XCloseDisplay(other);
}

// A round that asks to be called again after a while is, with nothing arriving in between: the
// selection thread ends idle transfers this way.
TEST_F(ServedConnectionTest, ARoundWithATimeoutRunsAgainUnwoken) {
  std::atomic<int> rounds{0};
  connection_->start(
      [&] {
        ++rounds;
        return 10;
      },
      ServedConnection::Errors::TrappedForLife);
  EXPECT_TRUE(eventually([&] { return rounds.load() >= 5; }));
}

// The thread's own requests that fail are taken by its lifetime trap, not by the handler that
// would end the program.
TEST_F(ServedConnectionTest, ALifetimeTrapTakesTheThreadsErrors) {
  Display* display = connection_->display();
  Window gone = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XDestroyWindow(display, gone);
  XSync(display, False);
  connection_->start([] { return -1; }, ServedConnection::Errors::TrappedForLife);
  auto done = connection_->call<bool>(
      [&] {
        XMapWindow(display, gone);
        XSync(display, False);
        return true;
      },
      kLimit);
  EXPECT_EQ(done, true);
  EXPECT_EQ(untrapped_errors.load(), 0);
}

// Stopping ends an idle thread at once, twice is harmless, and nothing is taken afterwards: a
// question then is answered with nothing rather than left waiting for a thread that is gone.
TEST_F(ServedConnectionTest, StoppedItTakesNoMoreWork) {
  connection_->start([] { return -1; }, ServedConnection::Errors::TrappedByOwner);
  connection_->stop();
  connection_->stop();
  bool ran = false;
  EXPECT_FALSE(connection_->post([&] { ran = true; }));
  EXPECT_EQ(connection_->call<int>([] { return 1; }, kLimit), std::nullopt);
  EXPECT_FALSE(ran);
}

// A job that never gets its turn (the thread stops first) answers nothing, not an exception.
TEST_F(ServedConnectionTest, AJobDroppedAtStopAnswersNothing) {
  std::atomic<bool> release{false};
  connection_->start([] { return -1; }, ServedConnection::Errors::TrappedByOwner);
  ASSERT_TRUE(connection_->post([&] {
    while (!release) std::this_thread::sleep_for(1ms);
  }));
  std::optional<int> answer = 0;
  std::thread asker([&] { answer = connection_->call<int>([] { return 1; }, kLimit); });
  std::this_thread::sleep_for(20ms);  // the question is queued behind the busy job
  std::thread stopper([&] { connection_->stop(); });
  // Refused work shows the stop has begun; only then may the busy job end.
  EXPECT_TRUE(eventually([&] { return !connection_->post([] {}); }));
  release = true;
  stopper.join();
  asker.join();
  EXPECT_EQ(answer, std::nullopt);
}

}  // namespace
}  // namespace kestro::x11
