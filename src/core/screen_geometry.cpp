#include "core/screen_geometry.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace kestro {
namespace {

bool contains(const ScreenRect& r, ScreenPoint p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// Squared distance from the point to the nearest pixel of the rectangle.
std::int64_t distance_squared(const ScreenRect& r, ScreenPoint p) {
  auto axis = [](std::int64_t v, std::int64_t low, std::int64_t high_exclusive) -> std::int64_t {
    if (v < low) return low - v;
    if (v >= high_exclusive) return v - (high_exclusive - 1);
    return 0;
  };
  std::int64_t dx = axis(p.x, r.left, r.right);
  std::int64_t dy = axis(p.y, r.top, r.bottom);
  return dx * dx + dy * dy;
}

// Whether [a_start, a_end) and [b_start, b_end) share a pixel.
bool overlaps(std::int64_t a_start, std::int64_t a_end, std::int64_t b_start, std::int64_t b_end) {
  return a_start < b_end && b_start < a_end;
}

}  // namespace

std::optional<std::size_t> pick_monitor(const std::vector<MonitorArea>& monitors, ScreenPoint point,
                                        MonitorFallback fallback) {
  if (monitors.empty()) return std::nullopt;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    if (contains(monitors[i].bounds, point)) return i;
  }
  if (fallback == MonitorFallback::Primary) {
    for (std::size_t i = 0; i < monitors.size(); ++i) {
      if (monitors[i].primary) return i;
    }
    return 0;
  }
  std::size_t best = 0;
  std::int64_t best_distance = std::numeric_limits<std::int64_t>::max();
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    std::int64_t d = distance_squared(monitors[i].bounds, point);
    if (d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return best;
}

ScreenRect work_area_of(ScreenRect monitor, const std::vector<EdgeReservation>& reservations,
                        std::int32_t screen_width, std::int32_t screen_height) {
  ScreenRect work = monitor;
  using Edge = EdgeReservation::Edge;
  for (const EdgeReservation& r : reservations) {
    if (r.depth <= 0) continue;
    std::int64_t span_end = static_cast<std::int64_t>(r.span_end) + 1;
    switch (r.edge) {
      case Edge::Top:
        if (overlaps(r.span_start, span_end, monitor.left, monitor.right) &&
            overlaps(0, r.depth, monitor.top, monitor.bottom)) {
          work.top = std::max(work.top, r.depth);
        }
        break;
      case Edge::Bottom: {
        std::int32_t edge = screen_height - r.depth;
        if (overlaps(r.span_start, span_end, monitor.left, monitor.right) &&
            overlaps(edge, screen_height, monitor.top, monitor.bottom)) {
          work.bottom = std::min(work.bottom, edge);
        }
        break;
      }
      case Edge::Left:
        if (overlaps(r.span_start, span_end, monitor.top, monitor.bottom) &&
            overlaps(0, r.depth, monitor.left, monitor.right)) {
          work.left = std::max(work.left, r.depth);
        }
        break;
      case Edge::Right: {
        std::int32_t edge = screen_width - r.depth;
        if (overlaps(r.span_start, span_end, monitor.top, monitor.bottom) &&
            overlaps(edge, screen_width, monitor.left, monitor.right)) {
          work.right = std::min(work.right, edge);
        }
        break;
      }
    }
  }
  // A panel larger than the monitor leaves nothing, never a rectangle turned inside out.
  work.right = std::max(work.right, work.left);
  work.bottom = std::max(work.bottom, work.top);
  return work;
}

ScreenRect within_desktop_work_area(ScreenRect work, std::size_t monitor_count,
                                    const std::optional<ScreenRect>& desktop_work) {
  if (monitor_count != 1 || !desktop_work) return work;
  const ScreenRect both{
      std::max(work.left, desktop_work->left), std::max(work.top, desktop_work->top),
      std::min(work.right, desktop_work->right), std::min(work.bottom, desktop_work->bottom)};
  if (both.right <= both.left || both.bottom <= both.top) return work;
  return both;
}

}  // namespace kestro
