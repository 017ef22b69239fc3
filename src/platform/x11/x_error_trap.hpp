#pragma once
// Xlib's default error handler ends the process. Calls on windows of other programs can fail at
// any time (the window may be gone), so every such call runs under a trap that records the error.

#include <X11/Xlib.h>

namespace kestro::x11 {

// Installs the process-wide handler once; errors of other connections go to the handler that
// was installed before (GDK's).
void install_error_handler();

// Collects the errors raised on one display while alive. Syncs on destruction of the scope.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // Flushes the connection and tells whether any request since the trap was set failed.
  bool failed();
  int error_code() const { return error_code_; }

 private:
  Display* display_;
  ErrorTrap* outer_;
  int error_code_ = 0;
  friend int trap_handler(Display*, XErrorEvent*);
};

}  // namespace kestro::x11
