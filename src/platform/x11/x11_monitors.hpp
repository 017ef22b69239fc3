#pragma once
// The pointer and the monitors' work areas, read on one connection: the monitors from RandR and
// the edges that panels and docks reserve from every managed window's strut. The caller holds
// the lock of the connection.

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cstdint>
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
  // The most windows, and desktops' work areas, read from the root's lists.
  static constexpr std::uint32_t kMaxListed = 4096;

  struct RootQuestions {
    xcb_get_geometry_cookie_t geometry;
    xcb_get_property_cookie_t clients;
    xcb_get_property_cookie_t work_areas;
    xcb_get_property_cookie_t current_desktop;
  };
  struct RootAnswers {
    ScreenRect screen;                   // the root window's size as the server has it now
    std::vector<unsigned long> clients;  // the managed windows
    std::optional<ScreenRect> desktop_work_area;
  };
  RootQuestions ask_root();
  RootAnswers read_root(const RootQuestions& asked);
  static std::optional<ScreenRect> desktop_work_area_of(const std::vector<unsigned long>& areas,
                                                        const std::vector<unsigned long>& current);
  std::vector<MonitorArea> read_randr_monitors();
  struct Struts {
    std::vector<unsigned long> partial;  // _NET_WM_STRUT_PARTIAL's 12 items, or none
    std::vector<unsigned long> plain;    // _NET_WM_STRUT's 4, or none
  };
  std::vector<Struts> read_struts(const std::vector<unsigned long>& clients);
  std::vector<EdgeReservation> reservations_of(const std::vector<unsigned long>& clients,
                                               const ScreenRect& screen);

  Display* display_;
  Window root_;
  Atom net_client_list_;
  Atom net_wm_strut_;
  Atom net_wm_strut_partial_;
  Atom net_workarea_;
  Atom net_current_desktop_;
};

}  // namespace kestro::x11
