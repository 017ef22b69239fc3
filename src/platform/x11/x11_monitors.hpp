#pragma once
// The pointer and the monitors' work areas, read on one connection: the monitors from RandR and
// the edges that panels and docks reserve from every managed window's strut. The caller holds
// the lock of the connection.

#include <X11/Xlib.h>

#include <optional>
#include <vector>

#include "core/screen_geometry.hpp"
#include "platform/desktop.hpp"

namespace kestro::x11 {

class Monitors {
 public:
  explicit Monitors(Display* display);

  // None when the pointer is on another screen.
  std::optional<ScreenPoint> cursor();
  std::optional<ScreenRect> work_area(ScreenPoint point, MonitorFallback fallback);

 private:
  ScreenRect read_screen();
  std::vector<MonitorArea> read_monitors(const ScreenRect& screen);
  struct Struts {
    std::vector<unsigned long> partial;  // _NET_WM_STRUT_PARTIAL's 12 items, or none
    std::vector<unsigned long> plain;    // _NET_WM_STRUT's 4, or none
  };
  std::vector<Struts> read_struts(const std::vector<unsigned long>& clients);
  std::vector<EdgeReservation> read_reservations(const ScreenRect& screen);
  std::optional<ScreenRect> read_desktop_work_area();

  Display* display_;
  Window root_;
  Atom net_client_list_;
  Atom net_wm_strut_;
  Atom net_wm_strut_partial_;
  Atom net_workarea_;
  Atom net_current_desktop_;
};

}  // namespace kestro::x11
