#pragma once
// The Desktop port: every operating-system call the commands make goes through here. The
// operations keep the shape of the calls the algorithms are written against, so the command code
// reads the same on every platform. Window handles are int64 everywhere (an X window id on X11).

#include <cstdint>

namespace kestro {

using WindowHandle = std::int64_t;  // 0 means none
using ProcessId = std::uint32_t;    // 0 means none

class Desktop {
 public:
  virtual ~Desktop() = default;

  // The window that has the user's attention, or 0 when there is none.
  virtual WindowHandle foreground_window() = 0;
  // The process that owns a window; 0 when the window does not exist or names no process.
  virtual ProcessId window_thread_process(WindowHandle window) = 0;
  // This program's own process id.
  virtual ProcessId current_process_id() = 0;
};

}  // namespace kestro
