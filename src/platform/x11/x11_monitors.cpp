#include "platform/x11/x11_monitors.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/extensions/Xrandr.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <utility>

#include "platform/x11/x_error_trap.hpp"

namespace kestro::x11 {
namespace {

// A property's 32-bit items, however many; none from a reply that is missing or of another type.
std::vector<unsigned long> all_longs_of(xcb_get_property_reply_t* reply) {
  std::vector<unsigned long> values;
  if (reply != nullptr && reply->format == 32) {
    const auto* items = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    values.assign(items, items + xcb_get_property_value_length(reply) / 4);
  }
  std::free(reply);
  return values;
}

}  // namespace

Monitors::Monitors(Display* display) : display_(display), root_(DefaultRootWindow(display)) {
  net_client_list_ = XInternAtom(display_, "_NET_CLIENT_LIST", False);
  net_wm_strut_ = XInternAtom(display_, "_NET_WM_STRUT", False);
  net_wm_strut_partial_ = XInternAtom(display_, "_NET_WM_STRUT_PARTIAL", False);
  net_workarea_ = XInternAtom(display_, "_NET_WORKAREA", False);
  net_current_desktop_ = XInternAtom(display_, "_NET_CURRENT_DESKTOP", False);
}

std::optional<ScreenPoint> Monitors::cursor() {
  Window root_return = None;
  Window child = None;
  int root_x = 0;
  int root_y = 0;
  int win_x = 0;
  int win_y = 0;
  unsigned int mask = 0;
  if (!XQueryPointer(display_, root_, &root_return, &child, &root_x, &root_y, &win_x, &win_y,
                     &mask)) {
    return std::nullopt;
  }
  return ScreenPoint{root_x, root_y};
}

// Everything the work area is made of, asked for at once: the root's size, the managed windows
// and the desktop's work area go out together and are read once RandR has answered, so that the
// work area costs two round trips to the server (the second for the windows' struts) instead of
// six. Each is a wake-up of the server and of this thread, and on a busy machine each waits its
// turn for a processor: the status pill's show waits for all of them.
std::optional<ScreenRect> Monitors::work_area(ScreenPoint point, MonitorFallback fallback) {
  RootQuestions asked = ask_root();
  std::vector<MonitorArea> monitors = read_randr_monitors();
  const RootAnswers root = read_root(asked);
  if (monitors.empty()) monitors.push_back(MonitorArea{root.screen, root.screen, true});
  auto index = pick_monitor(monitors, point, fallback);
  if (!index) return std::nullopt;
  const ScreenRect work =
      work_area_of(monitors[*index].bounds, reservations_of(root.clients, root.screen),
                   root.screen.right, root.screen.bottom);
  return within_desktop_work_area(work, monitors.size(), root.desktop_work_area);
}

Monitors::RootQuestions Monitors::ask_root() {
  xcb_connection_t* connection = XGetXCBConnection(display_);
  const auto root = static_cast<xcb_window_t>(root_);
  auto property = [&](Atom name, xcb_atom_t type, std::uint32_t items) {
    return xcb_get_property(connection, 0, root, static_cast<xcb_atom_t>(name), type, 0, items);
  };
  return RootQuestions{
      xcb_get_geometry(connection, root),
      property(net_client_list_, XCB_ATOM_WINDOW, kMaxListed),
      property(net_workarea_, XCB_ATOM_CARDINAL, kMaxListed),
      property(net_current_desktop_, XCB_ATOM_CARDINAL, 1),
  };
}

Monitors::RootAnswers Monitors::read_root(const RootQuestions& asked) {
  xcb_connection_t* connection = XGetXCBConnection(display_);
  // Errors stay with their replies: none reaches the connection's error handler.
  auto reply_of = [connection](xcb_get_property_cookie_t cookie) {
    xcb_generic_error_t* error = nullptr;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, &error);
    std::free(error);
    return all_longs_of(reply);
  };
  RootAnswers answers;
  xcb_generic_error_t* error = nullptr;
  xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection, asked.geometry, &error);
  std::free(error);
  if (geometry != nullptr) {
    answers.screen = ScreenRect{0, 0, geometry->width, geometry->height};
  } else {
    // The size the connection was opened with, which a change of resolution leaves behind.
    const int screen = DefaultScreen(display_);
    answers.screen =
        ScreenRect{0, 0, DisplayWidth(display_, screen), DisplayHeight(display_, screen)};
  }
  std::free(geometry);
  answers.clients = reply_of(asked.clients);
  answers.desktop_work_area =
      desktop_work_area_of(reply_of(asked.work_areas), reply_of(asked.current_desktop));
  return answers;
}

// The current desktop's work area as the window manager states it (_NET_WORKAREA holds one
// rectangle per desktop); none where it states none.
std::optional<ScreenRect> Monitors::desktop_work_area_of(
    const std::vector<unsigned long>& areas, const std::vector<unsigned long>& current) {
  std::size_t first = current.size() == 1 ? current[0] * 4 : 0;
  if (first + 4 > areas.size()) first = 0;
  if (areas.size() < 4) return std::nullopt;
  auto value = [&](std::size_t i) { return static_cast<std::int32_t>(areas[first + i]); };
  return ScreenRect{value(0), value(1), value(0) + value(2), value(1) + value(3)};
}

// Every active monitor from RandR; none when RandR names none.
std::vector<MonitorArea> Monitors::read_randr_monitors() {
  std::vector<MonitorArea> monitors;
  int event_base = 0;
  int error_base = 0;
  if (XRRQueryExtension(display_, &event_base, &error_base)) {
    int count = 0;
    ErrorTrap trap(display_);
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
  return monitors;
}

namespace {

// A window property of 32-bit items, from a reply that may be missing (the window has gone) or of
// another type or size.
std::vector<unsigned long> longs_of(xcb_get_property_reply_t* reply, std::size_t wanted) {
  std::vector<unsigned long> values = all_longs_of(reply);
  if (values.size() != wanted) values.clear();
  return values;
}

}  // namespace

// Both struts of every managed window. They are asked for all at once and the answers read
// after: one round trip to the server instead of one or two for each window, which on a desktop
// of thirty windows took tens of milliseconds of every status pill's show on a busy machine.
std::vector<Monitors::Struts> Monitors::read_struts(const std::vector<unsigned long>& clients) {
  xcb_connection_t* connection = XGetXCBConnection(display_);
  std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> asked;
  asked.reserve(clients.size());
  // X's identifiers are 29 bits: Xlib only keeps them in longs.
  const auto partial_atom = static_cast<xcb_atom_t>(net_wm_strut_partial_);
  const auto plain_atom = static_cast<xcb_atom_t>(net_wm_strut_);
  for (unsigned long client : clients) {
    const auto window = static_cast<xcb_window_t>(client);
    asked.emplace_back(
        xcb_get_property(connection, 0, window, partial_atom, XCB_ATOM_CARDINAL, 0, 12),
        xcb_get_property(connection, 0, window, plain_atom, XCB_ATOM_CARDINAL, 0, 4));
  }
  std::vector<Struts> struts;
  struts.reserve(asked.size());
  for (auto& [partial, plain] : asked) {
    // A window gone by now answers an error, which is the reply's to keep: it never reaches the
    // connection's error handler.
    xcb_generic_error_t* error = nullptr;
    Struts read;
    read.partial = longs_of(xcb_get_property_reply(connection, partial, &error), 12);
    std::free(error);
    error = nullptr;
    read.plain = longs_of(xcb_get_property_reply(connection, plain, &error), 4);
    std::free(error);
    struts.push_back(std::move(read));
  }
  return struts;
}

std::vector<EdgeReservation> Monitors::reservations_of(const std::vector<unsigned long>& clients,
                                                       const ScreenRect& screen) {
  std::vector<EdgeReservation> reservations;
  const std::int32_t width = screen.right;
  const std::int32_t height = screen.bottom;
  using Edge = EdgeReservation::Edge;
  for (Struts& read : read_struts(clients)) {
    std::vector<unsigned long> strut = std::move(read.partial);
    if (strut.size() != 12) {
      const std::vector<unsigned long>& plain = read.plain;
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

}  // namespace kestro::x11
