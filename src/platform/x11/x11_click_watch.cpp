#include "platform/x11/x11_click_watch.hpp"

#include <X11/Xatom.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>

#include "platform/x11/x_error_trap.hpp"

namespace kestro::x11 {
namespace {

constexpr int kFirstButton = 1;
// Windows remembered at most; the one pressed longest ago goes first.
constexpr std::size_t kWindowsRemembered = 256;
constexpr auto kAnswerLimit = std::chrono::seconds(1);

}  // namespace

bool server_time_later(Time a, Time b) {
  auto forward = static_cast<std::uint32_t>(a - b);
  return forward != 0 && forward < 0x80000000u;
}

std::unique_ptr<ClickWatch> ClickWatch::start() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return nullptr;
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
  int wake_fd = usable ? eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK) : -1;
  if (wake_fd < 0) {
    XCloseDisplay(display);
    return nullptr;
  }
  return std::unique_ptr<ClickWatch>(
      new ClickWatch(display, wake_fd, xinput_opcode, fixes_event_base));
}

ClickWatch::ClickWatch(Display* display, int wake_fd, int xinput_opcode, int xfixes_event_base)
    : display_(display),
      wake_fd_(wake_fd),
      xinput_opcode_(xinput_opcode),
      xfixes_event_base_(xfixes_event_base),
      windows_(display) {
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
  thread_ = std::thread([this] { loop(); });
}

ClickWatch::~ClickWatch() {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  std::uint64_t one = 1;
  (void)write(wake_fd_, &one, sizeof(one));
  thread_.join();
  XCloseDisplay(display_);
  close(wake_fd_);
}

void ClickWatch::loop() {
  // A window may be gone by the time it is looked at: its errors are expected here.
  ErrorTrap lifetime_trap(display_);
  pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
  for (;;) {
    std::deque<std::function<void()>> jobs;
    {
      std::lock_guard guard(lock_);
      if (stopping_) break;
      jobs.swap(jobs_);
    }
    for (auto& job : jobs) job();
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      handle(event);
    }
    if (poll(fds, 2, -1) > 0 && (fds[1].revents & POLLIN) != 0) {
      std::uint64_t count = 0;
      (void)::read(wake_fd_, &count, sizeof(count));
    }
  }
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
  auto task = std::make_shared<std::packaged_task<bool()>>([this, client] {
    XSync(display_, False);
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      handle(event);
    }
    return answer(client);
  });
  std::future<bool> answered = task->get_future();
  {
    std::lock_guard guard(lock_);
    if (stopping_) return false;
    jobs_.emplace_back([task] { (*task)(); });
  }
  std::uint64_t one = 1;
  (void)write(wake_fd_, &one, sizeof(one));
  if (answered.wait_for(kAnswerLimit) != std::future_status::ready) return false;
  try {
    return answered.get();
  } catch (const std::future_error&) {  // the thread stopped before it got to the question
    return false;
  }
}

}  // namespace kestro::x11
