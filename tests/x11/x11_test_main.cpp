// The X11 adapter's tests: threads share displays here as in the program, so Xlib is made
// thread-safe before any display is opened. Errors that no trap takes are counted, where Xlib's
// own handler would end the process.

// Google Test first: Xlib defines None, Bool and Status as macros, which its names would meet.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "platform/x11/x_error_trap.hpp"
#include "untrapped_errors.hpp"

namespace kestro::testing {

std::atomic<int> untrapped_errors{0};

namespace {

int count_untrapped(Display* /*display*/, XErrorEvent* /*event*/) {
  ++untrapped_errors;
  return 0;
}

}  // namespace
}  // namespace kestro::testing

int main(int argc, char** argv) {
  XInitThreads();
  XSetErrorHandler(kestro::testing::count_untrapped);
  kestro::x11::install_error_handler();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
