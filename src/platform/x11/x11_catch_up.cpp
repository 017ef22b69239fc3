#include "platform/x11/x11_catch_up.hpp"

#include <X11/Xutil.h>
#include <poll.h>

#include "platform/x11/x_error_trap.hpp"

namespace kestro::x11 {
namespace {

using Clock = std::chrono::steady_clock;

// A window that let a ping go unanswered is not waited for again for this long.
constexpr auto kUnansweredPause = std::chrono::seconds(10);

}  // namespace

std::unique_ptr<CatchUp> CatchUp::open() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return nullptr;
  return std::unique_ptr<CatchUp>(new CatchUp(display));
}

CatchUp::CatchUp(Display* display) : display_(display), root_(DefaultRootWindow(display)) {
  install_error_handler();
  wm_protocols_ = XInternAtom(display_, "WM_PROTOCOLS", False);
  net_wm_ping_ = XInternAtom(display_, "_NET_WM_PING", False);
}

CatchUp::~CatchUp() {
  XCloseDisplay(display_);
}

bool CatchUp::takes_pings(Window client) {
  ErrorTrap trap(display_);
  Atom* protocols = nullptr;
  int count = 0;
  bool found = false;
  if (XGetWMProtocols(display_, client, &protocols, &count) != 0) {
    for (int i = 0; i < count; ++i) found = found || protocols[i] == net_wm_ping_;
    XFree(protocols);
  }
  return !trap.failed() && found;
}

CatchUp::Outcome CatchUp::wait(Window client, std::chrono::milliseconds limit) {
  std::lock_guard guard(lock_);
  if (client == None) return Outcome::NotAsked;
  auto now = Clock::now();
  if (auto it = unanswered_.find(client); it != unanswered_.end()) {
    if (now - it->second < kUnansweredPause) return Outcome::NotAsked;
    unanswered_.erase(it);
  }
  if (!takes_pings(client)) return Outcome::NotAsked;

  // The answer is sent to the root window: listen there only while waiting for it. GTK sends it
  // for substructure and Qt for structure notification: only a client listening for the kind
  // named receives it, so listen for both.
  ErrorTrap trap(display_);
  XSelectInput(display_, root_, SubstructureNotifyMask | StructureNotifyMask);
  long id = ++serial_;
  XEvent ping{};
  ping.xclient.type = ClientMessage;
  ping.xclient.window = client;
  ping.xclient.message_type = wm_protocols_;
  ping.xclient.format = 32;
  ping.xclient.data.l[0] = static_cast<long>(net_wm_ping_);
  ping.xclient.data.l[1] = id;
  ping.xclient.data.l[2] = static_cast<long>(client);
  XSendEvent(display_, client, False, NoEventMask, &ping);
  XFlush(display_);

  bool answered = false;
  auto deadline = now + limit;
  while (!answered) {
    while (!answered && XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      answered = event.type == ClientMessage && event.xclient.message_type == wm_protocols_ &&
                 static_cast<Atom>(event.xclient.data.l[0]) == net_wm_ping_ &&
                 event.xclient.data.l[1] == id;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (answered || left.count() <= 0) break;
    pollfd fd = {ConnectionNumber(display_), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left.count()) + 1);
  }
  XSelectInput(display_, root_, NoEventMask);
  XSync(display_, True);  // drops what arrived meanwhile: nothing else is read on this connection
  if (answered) return Outcome::Answered;
  unanswered_[client] = Clock::now();
  return Outcome::RanOut;
}

}  // namespace kestro::x11
