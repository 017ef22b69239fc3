#pragma once
// Waits until a program has handled the keys sent to it. Programs lag behind XTest: a GTK text
// view takes from about one to twenty milliseconds per key, growing with the length of the
// line, so a hundred Shift+Left can take two seconds. A _NET_WM_PING sent after the keys is
// answered only once the program has read every event before it (toolkits read their X events
// in order), which makes it a barrier: GTK has handled the keys by then; Qt has queued them for
// its widgets, which handle them before any later input, the copy keystroke that follows
// included. The wait has a connection of its own.

#include <X11/Xlib.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>

namespace kestro::x11 {

class CatchUp {
 public:
  // Opens its own connection to $DISPLAY; nothing when that fails.
  static std::unique_ptr<CatchUp> open();
  ~CatchUp();
  CatchUp(const CatchUp&) = delete;
  CatchUp& operator=(const CatchUp&) = delete;

  enum class Outcome {
    Answered,  // the client window has handled every key sent before the wait
    NotAsked,  // it takes no pings, or let one go unanswered lately: not waited for
    RanOut,    // no answer within the limit
  };
  Outcome wait(Window client, std::chrono::milliseconds limit);

 private:
  explicit CatchUp(Display* display);
  bool takes_pings(Window client);

  std::mutex lock_;
  Display* display_;
  Window root_;
  Atom wm_protocols_;
  Atom net_wm_ping_;
  long serial_ = 0x4b450000;  // ping ids of our own, far from the window manager's timestamps
  std::map<Window, std::chrono::steady_clock::time_point> unanswered_;
};

}  // namespace kestro::x11
