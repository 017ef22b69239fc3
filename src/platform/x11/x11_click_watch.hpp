#pragma once
// Tells a terminal's live selection from one the user has clicked away. X11 terminals (xterm,
// st and the VTE ones, measured) keep the primary selection after a click has cleared its
// highlight and go on serving the old text, but take the selection anew, stamped with the
// button's release, on every click that selects.
// So a selection taken before the last click into its window is stale. X11 says nothing else
// about it: the owner does not change and neither does the selection's timestamp.
//
// The watch keeps, from the start, when each client window last got a press of the first
// button (XInput 2 raw events, which any client may watch, and a pointer query that finds the
// window under the pointer) and when the primary selection last changed hands (XFixes). It has
// a connection and a thread of its own.

#include <X11/Xlib.h>

#include <cstdint>
#include <map>
#include <memory>

#include "platform/x11/x11_served_connection.hpp"
#include "platform/x11/x11_windows.hpp"

namespace kestro::x11 {

// Server times run in milliseconds and wrap after about 49 days: a is later than b when the
// distance forward from b is shorter than half the circle.
bool server_time_later(Time a, Time b);

class ClickWatch {
 public:
  // Opens its own connection to $DISPLAY; nothing when that fails or the server lacks XInput 2
  // or XFixes.
  static std::unique_ptr<ClickWatch> start();
  ~ClickWatch();
  ClickWatch(const ClickWatch&) = delete;
  ClickWatch& operator=(const ClickWatch&) = delete;

  // True when the client window got a first-button press after the primary selection last
  // changed hands (or, when that happened before the watch started, at all since then).
  bool clicked_since_primary_taken(Window client);

 private:
  ClickWatch(std::unique_ptr<ServedConnection> connection, int xinput_opcode,
             int xfixes_event_base);
  void handle(XEvent& event);
  void note_press(Time time);
  bool answer(Window client) const;

  std::unique_ptr<ServedConnection> connection_;
  Display* display_;
  int xinput_opcode_;
  int xfixes_event_base_;
  Windows windows_;

  // Touched on the thread only.
  std::map<Window, Time> last_press_;
  bool primary_seen_ = false;  // the selection changed hands since the start
  Time primary_since_ = 0;
};

}  // namespace kestro::x11
