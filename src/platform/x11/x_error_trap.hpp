#pragma once
// Xlib's default error handler ends the process. Calls on windows of other programs can fail at
// any time (the window may be gone), so every such call runs under a trap that records the error.

#include <X11/Xlib.h>

namespace kestro::x11 {

// Installs the process-wide handler once; errors of other connections go to the handler that
// was installed before (GDK's).
void install_error_handler();

// Collects the errors of the requests made on one display while it is set, and only those: not
// the error of an earlier request that arrives meanwhile, nor one of another thread's requests.
// While it is set the display is this thread's alone (other threads' calls on it wait), so every
// error read from it then is of a request this thread made. Syncs on destruction of the scope.
// Nested traps on one display each take the errors of the requests made since they were set.
// A trap whose last request has been answered (a call that waits for its reply) costs no round
// trip of its own: every error of the requests before that answer has been read with it.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // Tells whether any request since the trap was set failed, syncing first unless the last
  // request made has been answered.
  bool failed();
  int error_code() const { return error_code_; }

 private:
  Display* display_;
  ErrorTrap* outer_;
  unsigned long first_request_;  // the serial number of the first request made under the trap
  int error_code_ = 0;
  friend int trap_handler(Display*, XErrorEvent*);
};

}  // namespace kestro::x11
