#include "platform/x11/x11_monitors.hpp"

#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>

#include "platform/x11/x_error_trap.hpp"

namespace kestro::x11 {

Monitors::Monitors(Display* display)
    : display_(display),
      root_(DefaultRootWindow(display)),
      net_client_list_(XInternAtom(display, "_NET_CLIENT_LIST", False)),
      net_wm_strut_(XInternAtom(display, "_NET_WM_STRUT", False)),
      net_wm_strut_partial_(XInternAtom(display, "_NET_WM_STRUT_PARTIAL", False)) {}

std::optional<ScreenPoint> Monitors::pointer() {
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

std::optional<ScreenRect> Monitors::work_area(ScreenPoint point, MonitorFallback fallback) {
  std::vector<MonitorArea> all = monitors();
  auto index = pick_monitor(all, point, fallback);
  if (!index) return std::nullopt;
  const int screen = DefaultScreen(display_);
  return work_area_of(all[*index].bounds, reservations(), DisplayWidth(display_, screen),
                      DisplayHeight(display_, screen));
}

// Every active monitor from RandR; the whole screen when RandR names none.
std::vector<MonitorArea> Monitors::monitors() {
  std::vector<MonitorArea> found;
  int event_base = 0;
  int error_base = 0;
  if (XRRQueryExtension(display_, &event_base, &error_base)) {
    ErrorTrap trap(display_);
    int count = 0;
    XRRMonitorInfo* info = XRRGetMonitors(display_, root_, True, &count);
    if (info != nullptr) {
      for (int i = 0; i < count; ++i) {
        ScreenRect bounds{info[i].x, info[i].y, info[i].x + info[i].width,
                          info[i].y + info[i].height};
        found.push_back(MonitorArea{bounds, bounds, info[i].primary != 0});
      }
      XRRFreeMonitors(info);
    }
  }
  if (found.empty()) {
    const int screen = DefaultScreen(display_);
    ScreenRect whole{0, 0, DisplayWidth(display_, screen), DisplayHeight(display_, screen)};
    found.push_back(MonitorArea{whole, whole, true});
  }
  return found;
}

// The edges that panels and docks reserve, from every managed window's strut.
std::vector<EdgeReservation> Monitors::reservations() {
  std::vector<EdgeReservation> reserved;
  const int screen = DefaultScreen(display_);
  const auto width = static_cast<unsigned long>(DisplayWidth(display_, screen));
  const auto height = static_cast<unsigned long>(DisplayHeight(display_, screen));
  using Edge = EdgeReservation::Edge;
  for (unsigned long client : read_cardinals(root_, net_client_list_, XA_WINDOW, 4096)) {
    ErrorTrap trap(display_);  // a client may be gone by now
    auto strut = read_cardinals(client, net_wm_strut_partial_, XA_CARDINAL, 12);
    if (strut.size() != 12) {
      auto plain = read_cardinals(client, net_wm_strut_, XA_CARDINAL, 4);
      if (plain.size() != 4) continue;
      // A plain strut spans its whole edge.
      strut = {plain[0], plain[1],   plain[2], plain[3],  0, height - 1,
               0,        height - 1, 0,        width - 1, 0, width - 1};
    }
    auto value = [&](std::size_t i) { return static_cast<std::int32_t>(strut[i]); };
    reserved.push_back({Edge::Left, value(0), value(4), value(5)});
    reserved.push_back({Edge::Right, value(1), value(6), value(7)});
    reserved.push_back({Edge::Top, value(2), value(8), value(9)});
    reserved.push_back({Edge::Bottom, value(3), value(10), value(11)});
  }
  return reserved;
}

std::vector<unsigned long> Monitors::read_cardinals(Window window, Atom property, Atom type,
                                                    long limit) {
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

}  // namespace kestro::x11
