#include "platform/x11/x11_desktop.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/Xrandr.h>
#include <unistd.h>

#include <mutex>
#include <optional>
#include <vector>

#include "core/screen_geometry.hpp"
#include "platform/x11/x_error_trap.hpp"

namespace kestro {
namespace {

class X11Desktop : public Desktop {
 public:
  explicit X11Desktop(Display* display) : display_(display) {
    root_ = DefaultRootWindow(display_);
    net_active_window_ = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    net_wm_pid_ = XInternAtom(display_, "_NET_WM_PID", False);
    net_client_list_ = XInternAtom(display_, "_NET_CLIENT_LIST", False);
    net_wm_strut_ = XInternAtom(display_, "_NET_WM_STRUT", False);
    net_wm_strut_partial_ = XInternAtom(display_, "_NET_WM_STRUT_PARTIAL", False);
  }
  ~X11Desktop() override { XCloseDisplay(display_); }

  WindowHandle foreground_window() override {
    std::lock_guard guard(lock_);
    x11::ErrorTrap trap(display_);
    auto active = read_cardinal(root_, net_active_window_, XA_WINDOW);
    if (trap.failed() || !active) return 0;
    return static_cast<WindowHandle>(*active);
  }

  ProcessId window_thread_process(WindowHandle window) override {
    if (window <= 0) return 0;
    std::lock_guard guard(lock_);
    x11::ErrorTrap trap(display_);
    auto xid = static_cast<Window>(window);
    auto pid = read_cardinal(xid, net_wm_pid_, XA_CARDINAL);
    if (trap.failed()) return 0;  // the window does not exist (any more)
    if (pid) return static_cast<ProcessId>(*pid);
    return client_pid_from_server(xid);
  }

  ProcessId current_process_id() override { return static_cast<ProcessId>(getpid()); }

  std::optional<ScreenPoint> cursor_pos() override {
    std::lock_guard guard(lock_);
    Window root_return = None;
    Window child = None;
    int root_x = 0;
    int root_y = 0;
    int win_x = 0;
    int win_y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(display_, root_, &root_return, &child, &root_x, &root_y, &win_x, &win_y,
                       &mask)) {
      return std::nullopt;  // the pointer is on another screen
    }
    return ScreenPoint{root_x, root_y};
  }

  std::optional<ScreenRect> monitor_work_area(ScreenPoint point,
                                              MonitorFallback fallback) override {
    std::lock_guard guard(lock_);
    std::vector<MonitorArea> monitors = read_monitors();
    auto index = pick_monitor(monitors, point, fallback);
    if (!index) return std::nullopt;
    const int screen = DefaultScreen(display_);
    return work_area_of(monitors[*index].bounds, read_reservations(),
                        DisplayWidth(display_, screen), DisplayHeight(display_, screen));
  }

  // The window manager's own activation request, as a pager sends it (source 2), so that focus
  // stealing prevention does not refuse it.
  void activate_window(WindowHandle window) override {
    if (window <= 0) return;
    std::lock_guard guard(lock_);
    x11::ErrorTrap trap(display_);
    auto xid = static_cast<Window>(window);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, xid, &attributes) || trap.failed()) return;  // gone
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = xid;
    event.xclient.message_type = net_active_window_;
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display_);
  }

 private:
  // Every active monitor from RandR; the whole screen when RandR names none.
  std::vector<MonitorArea> read_monitors() {
    std::vector<MonitorArea> monitors;
    int event_base = 0;
    int error_base = 0;
    if (XRRQueryExtension(display_, &event_base, &error_base)) {
      int count = 0;
      x11::ErrorTrap trap(display_);
      XRRMonitorInfo* info = XRRGetMonitors(display_, root_, True, &count);
      if (info != nullptr) {
        for (int i = 0; i < count; ++i) {
          ScreenRect bounds{info[i].x, info[i].y, info[i].x + info[i].width,
                            info[i].y + info[i].height};
          monitors.push_back(MonitorArea{bounds, bounds, info[i].primary != 0});
        }
        XRRFreeMonitors(info);
      }
    }
    if (monitors.empty()) {
      const int screen = DefaultScreen(display_);
      ScreenRect whole{0, 0, DisplayWidth(display_, screen), DisplayHeight(display_, screen)};
      monitors.push_back(MonitorArea{whole, whole, true});
    }
    return monitors;
  }

  // The edges that panels and docks reserve, from every managed window's strut.
  std::vector<EdgeReservation> read_reservations() {
    std::vector<EdgeReservation> reservations;
    std::vector<unsigned long> clients = read_cardinals(root_, net_client_list_, XA_WINDOW, 4096);
    const int screen = DefaultScreen(display_);
    const std::int32_t width = DisplayWidth(display_, screen);
    const std::int32_t height = DisplayHeight(display_, screen);
    using Edge = EdgeReservation::Edge;
    for (unsigned long client : clients) {
      x11::ErrorTrap trap(display_);  // a client may be gone by now
      auto strut = read_cardinals(client, net_wm_strut_partial_, XA_CARDINAL, 12);
      if (strut.size() != 12) {
        auto plain = read_cardinals(client, net_wm_strut_, XA_CARDINAL, 4);
        if (plain.size() != 4) continue;
        // A plain strut spans its whole edge.
        strut = {plain[0], plain[1],
                 plain[2], plain[3],
                 0,        static_cast<unsigned long>(height - 1),
                 0,        static_cast<unsigned long>(height - 1),
                 0,        static_cast<unsigned long>(width - 1),
                 0,        static_cast<unsigned long>(width - 1)};
      }
      auto value = [&](int i) {
        return static_cast<std::int32_t>(strut[static_cast<std::size_t>(i)]);
      };
      reservations.push_back({Edge::Left, value(0), value(4), value(5)});
      reservations.push_back({Edge::Right, value(1), value(6), value(7)});
      reservations.push_back({Edge::Top, value(2), value(8), value(9)});
      reservations.push_back({Edge::Bottom, value(3), value(10), value(11)});
    }
    return reservations;
  }

  // Up to `limit` 32-bit items of a window property; empty when it is absent.
  std::vector<unsigned long> read_cardinals(Window window, Atom property, Atom type, long limit) {
    Atom actual_type = None;
    int actual_format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    int status = XGetWindowProperty(display_, window, property, 0, limit, False, type, &actual_type,
                                    &actual_format, &items, &after, &data);
    if (status == Success && data != nullptr && actual_format == 32) {
      auto* longs = reinterpret_cast<unsigned long*>(data);
      values.assign(longs, longs + items);
    }
    if (data != nullptr) XFree(data);
    return values;
  }

  // One 32-bit item of a window property, or nothing when the property is absent.
  std::optional<unsigned long> read_cardinal(Window window, Atom property, Atom type) {
    Atom actual_type = None;
    int actual_format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    int status = XGetWindowProperty(display_, window, property, 0, 1, False, type, &actual_type,
                                    &actual_format, &items, &after, &data);
    std::optional<unsigned long> value;
    if (status == Success && data != nullptr && actual_format == 32 && items == 1) {
      value = *reinterpret_cast<unsigned long*>(data);
    }
    if (data != nullptr) XFree(data);
    return value;
  }

  // For windows that do not name their process: ask the X server which client made them.
  ProcessId client_pid_from_server(Window window) {
    int event_base = 0;
    int error_base = 0;
    if (!XResQueryExtension(display_, &event_base, &error_base)) return 0;
    XResClientIdSpec spec{window, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* values = nullptr;
    if (XResQueryClientIds(display_, 1, &spec, &count, &values) != Success) return 0;
    ProcessId pid = 0;
    for (long i = 0; i < count; ++i) {
      pid_t found = XResGetClientPid(&values[i]);
      if (found > 0) {
        pid = static_cast<ProcessId>(found);
        break;
      }
    }
    XResClientIdsDestroy(count, values);
    return pid;
  }

  std::mutex lock_;  // one request sequence at a time on our connection
  Display* display_;
  Window root_;
  Atom net_active_window_;
  Atom net_wm_pid_;
  Atom net_client_list_;
  Atom net_wm_strut_;
  Atom net_wm_strut_partial_;
};

}  // namespace

void prepare_x11_threads() { XInitThreads(); }

Result<std::unique_ptr<Desktop>> make_x11_desktop() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return make_error("cannot open the X display");
  return std::unique_ptr<Desktop>(std::make_unique<X11Desktop>(display));
}

}  // namespace kestro
