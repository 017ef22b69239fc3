#pragma once
// The pointer and the monitors on one connection: RandR's monitors, each shrunk by the struts
// of the panels and docks on it (_NET_WORKAREA alone is one rectangle for all monitors, wrong as
// soon as there are two). The caller holds the lock of the connection.

#include <X11/Xlib.h>

#include <optional>
#include <vector>

#include "core/screen_geometry.hpp"
#include "platform/desktop.hpp"

namespace kestro::x11 {

class Monitors {
 public:
  explicit Monitors(Display* display);

  std::optional<ScreenPoint> pointer();
  std::optional<ScreenRect> work_area(ScreenPoint point, MonitorFallback fallback);

 private:
  std::vector<MonitorArea> monitors();
  std::vector<EdgeReservation> reservations();
  std::vector<unsigned long> read_cardinals(Window window, Atom property, Atom type, long limit);

  Display* display_;
  Window root_;
  Atom net_client_list_;
  Atom net_wm_strut_;
  Atom net_wm_strut_partial_;
};

}  // namespace kestro::x11
