#include "platform/x11/x_error_trap.hpp"

#include <mutex>

namespace kestro::x11 {
namespace {

// Each thread traps its own calls; a trap belongs to the thread that set it. Xlib calls the
// handler on the thread that reads the error from the connection, which, with the display held
// by the trap, is the trap's own.
thread_local ErrorTrap* current_trap = nullptr;
XErrorHandler previous_handler = nullptr;

// Request serial numbers wrap: a request is at or after the first one if it lies less than half
// the range ahead of it.
bool made_since(unsigned long serial, unsigned long first) {
  return serial - first < (~0UL >> 1);
}

// Once the last request made has been answered (its reply or its error read), the errors of every
// request before it have been read too: the server answers in order. A sync would add a round
// trip and learn nothing, and most trapped calls end in a request that waits for its reply.
void sync_unless_answered(Display* display) {
  if (LastKnownRequestProcessed(display) != NextRequest(display) - 1) XSync(display, False);
}

}  // namespace

int trap_handler(Display* display, XErrorEvent* event) {
  for (ErrorTrap* trap = current_trap; trap != nullptr; trap = trap->outer_) {
    if (trap->display_ == display && made_since(event->serial, trap->first_request_)) {
      if (trap->error_code_ == 0) trap->error_code_ = event->error_code;
      return 0;
    }
  }
  return previous_handler != nullptr ? previous_handler(display, event) : 0;
}

void install_error_handler() {
  static std::once_flag once;
  std::call_once(once, [] { previous_handler = XSetErrorHandler(trap_handler); });
}

ErrorTrap::ErrorTrap(Display* display) : display_(display), outer_(current_trap) {
  install_error_handler();
  // Other threads' requests then neither come between this thread's nor read their errors.
  XLockDisplay(display_);
  first_request_ = NextRequest(display_);
  current_trap = this;
}

ErrorTrap::~ErrorTrap() {
  sync_unless_answered(display_);
  current_trap = outer_;
  XUnlockDisplay(display_);
}

bool ErrorTrap::failed() {
  sync_unless_answered(display_);
  return error_code_ != 0;
}

}  // namespace kestro::x11
