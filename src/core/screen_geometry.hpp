#pragma once
// Monitor arithmetic shared by the Desktop adapters: which monitor answers for a point, and what
// is left of a monitor once the panels and docks have taken their reserved edges.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/screen_rect.hpp"

namespace kestro {

struct MonitorArea {
  ScreenRect bounds;
  ScreenRect work;
  bool primary = false;
};

// The monitor containing the point; otherwise the nearest one (by distance to its bounds, the
// first of equals) or the primary one (else the first); none without monitors.
std::optional<std::size_t> pick_monitor(const std::vector<MonitorArea>& monitors, ScreenPoint point,
                                        MonitorFallback fallback);

// Space a panel reserves along one edge of the whole screen: how deep it reaches in from that
// edge, and the span it covers along the edge (inclusive start and end, as X11 states them).
struct EdgeReservation {
  enum class Edge { Left, Right, Top, Bottom } edge = Edge::Top;
  std::int32_t depth = 0;
  std::int32_t span_start = 0;
  std::int32_t span_end = 0;
};

// Shrinks a monitor by every reservation that overlaps it. screen_width and screen_height are
// the size of the whole screen the reservations are measured from.
ScreenRect work_area_of(ScreenRect monitor, const std::vector<EdgeReservation>& reservations,
                        std::int32_t screen_width, std::int32_t screen_height);

// The work area of the only monitor, also kept clear of what the window manager reserves for a
// panel of its own (IceWM's task bar): such a panel is no managed client, so no strut of the
// client list tells of it, and only the desktop's work area (_NET_WORKAREA) does. That area is
// one rectangle for all monitors together, so it is taken only where there is one monitor.
// A desktop area that misses the monitor leaves the monitor's own work area as it was.
ScreenRect within_desktop_work_area(ScreenRect work, std::size_t monitor_count,
                                    const std::optional<ScreenRect>& desktop_work);

}  // namespace kestro
