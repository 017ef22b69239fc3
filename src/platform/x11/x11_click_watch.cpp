#include "platform/x11/x11_click_watch.hpp"

#include <X11/Xatom.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <chrono>

#include "platform/x11/x_error_trap.hpp"

namespace kestro::x11 {
namespace {

constexpr int kFirstButton = 1;
// Windows remembered at most; the one pressed longest ago goes first.
constexpr std::size_t kWindowsRemembered = 256;
constexpr auto kAnswerLimit = std::chrono::milliseconds(1000);

}  // namespace

bool server_time_later(Time a, Time b) {
  auto forward = static_cast<std::uint32_t>(a - b);
  return forward != 0 && forward < 0x80000000u;
}

std::unique_ptr<ClickWatch> ClickWatch::start() {
  auto connection = ServedConnection::open();
  if (connection == nullptr) return nullptr;
  Display* display = connection->display();
  int xinput_opcode = 0;
  int event_base = 0;
  int error_base = 0;
  int major = 2;
  int minor = 0;
  int fixes_event_base = 0;
  bool usable =
      XQueryExtension(display, "XInputExtension", &xinput_opcode, &event_base, &error_base) &&
      XIQueryVersion(display, &major, &minor) == Success &&
      XFixesQueryExtension(display, &fixes_event_base, &error_base);
  if (!usable) return nullptr;
  return std::unique_ptr<ClickWatch>(
      new ClickWatch(std::move(connection), xinput_opcode, fixes_event_base));
}

ClickWatch::ClickWatch(std::unique_ptr<ServedConnection> connection, int xinput_opcode,
                       int xfixes_event_base)
    : connection_(std::move(connection)),
      display_(connection_->display()),
      xinput_opcode_(xinput_opcode),
      xfixes_event_base_(xfixes_event_base),
      windows_(display_) {
  install_error_handler();
  Window root = DefaultRootWindow(display_);
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawButtonPress);
  XIEventMask mask{XIAllMasterDevices, sizeof(bits), bits};
  XISelectEvents(display_, root, &mask, 1);
  XFixesSelectSelectionInput(display_, root, XA_PRIMARY,
                             XFixesSetSelectionOwnerNotifyMask |
                                 XFixesSelectionWindowDestroyNotifyMask |
                                 XFixesSelectionClientCloseNotifyMask);
  XFlush(display_);
  // A window may be gone by the time it is looked at: its errors are expected here.
  connection_->start(
      [this] {
        connection_->read_pending([this](XEvent& event) { handle(event); });
        return -1;
      },
      ServedConnection::Errors::TrappedForLife);
}

ClickWatch::~ClickWatch() {
  connection_->stop();
}

void ClickWatch::handle(XEvent& event) {
  if (event.type == GenericEvent && event.xcookie.extension == xinput_opcode_ &&
      event.xcookie.evtype == XI_RawButtonPress && XGetEventData(display_, &event.xcookie)) {
    const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
    if (raw->detail == kFirstButton) note_press(raw->time);
    XFreeEventData(display_, &event.xcookie);
    return;
  }
  if (event.type == xfixes_event_base_ + XFixesSelectionNotify) {
    const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
    primary_seen_ = true;
    primary_since_ = notify.selection_timestamp;
  }
}

// The press is a few milliseconds old when it arrives: the pointer is still where it was.
void ClickWatch::note_press(Time time) {
  Window client = windows_.client_under_pointer();
  if (client == None) return;  // a frame, a panel, the desktop
  last_press_[client] = time;
  if (last_press_.size() > kWindowsRemembered) {
    auto oldest = std::min_element(last_press_.begin(), last_press_.end(), [](auto& a, auto& b) {
      return server_time_later(b.second, a.second);
    });
    last_press_.erase(oldest);
  }
}

bool ClickWatch::answer(Window client) const {
  auto press = last_press_.find(client);
  if (press == last_press_.end()) return false;
  return !primary_seen_ || server_time_later(press->second, primary_since_);
}

bool ClickWatch::clicked_since_primary_taken(Window client) {
  // The thread first reads everything the server has sent up to now, so that a click or a
  // change of owner made just before the question is counted.
  auto answered = connection_->call<bool>(
      [this, client] {
        XSync(display_, False);
        connection_->read_pending([this](XEvent& event) { handle(event); });
        return answer(client);
      },
      kAnswerLimit);
  return answered.value_or(false);
}

}  // namespace kestro::x11
