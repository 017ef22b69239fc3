#include "platform/x11/x_error_trap.hpp"

#include <mutex>

namespace kestro::x11 {
namespace {

// Each thread traps its own calls; a trap belongs to the thread that set it.
thread_local ErrorTrap* current_trap = nullptr;
XErrorHandler previous_handler = nullptr;

}  // namespace

int trap_handler(Display* display, XErrorEvent* event) {
  for (ErrorTrap* trap = current_trap; trap != nullptr; trap = trap->outer_) {
    if (trap->display_ == display) {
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
  current_trap = this;
}

ErrorTrap::~ErrorTrap() {
  XSync(display_, False);
  current_trap = outer_;
}

bool ErrorTrap::failed() {
  XSync(display_, False);
  return error_code_ != 0;
}

}  // namespace kestro::x11
