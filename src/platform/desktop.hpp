#pragma once
// The Desktop port: every operating-system call the commands make goes through here. The
// operations keep the shape of the calls the algorithms are written against, so the command code
// reads the same on every platform. Window handles are int64 everywhere (an X window id on X11).

#include <cstdint>
#include <optional>

namespace kestro {

using WindowHandle = std::int64_t;  // 0 means none
using ProcessId = std::uint32_t;    // 0 means none

// Screen coordinates in physical pixels; a rectangle's right and bottom edges are exclusive.
struct ScreenPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
};
struct ScreenRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// Which monitor answers for a point that lies on none.
enum class MonitorFallback { Nearest, Primary };

class Desktop {
 public:
  virtual ~Desktop() = default;

  // The window that has the user's attention, or 0 when there is none.
  virtual WindowHandle foreground_window() = 0;
  // The process that owns a window; 0 when the window does not exist or names no process.
  virtual ProcessId window_thread_process(WindowHandle window) = 0;
  // This program's own process id.
  virtual ProcessId current_process_id() = 0;

  // --- pointer, monitors and activation -------------------------------------------------------
  // Where the mouse pointer is; none when it cannot be read.
  virtual std::optional<ScreenPoint> cursor_pos() = 0;
  // The work area (the monitor less the panels and docks reserved on it) of the monitor that
  // contains the point, else of the fallback monitor; none when it cannot be read.
  virtual std::optional<ScreenRect> monitor_work_area(ScreenPoint point,
                                                      MonitorFallback fallback) = 0;
  // Asks the window manager to bring the window forward with the keyboard focus; a window that
  // no longer exists is ignored.
  virtual void activate_window(WindowHandle window) = 0;
};

}  // namespace kestro
