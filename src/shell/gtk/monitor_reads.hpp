#pragma once
// The monitors and the pointer as the pages read them, in physical pixels: GDK measures in
// application pixels, which the scale factor turns into device pixels.

#include <gtk/gtk.h>

#include "core/json.hpp"
#include "core/result.hpp"

namespace kestro {

// {name, position: {x, y}, size: {width, height}, work_area: {position, size}, scale_factor};
// null for no monitor.
Json monitor_json(GdkMonitor* monitor);

// Every monitor of the display, in the display's order.
Json all_monitors_json(GdkDisplay* display);

// The primary monitor; the display's first when none is marked primary; null without monitors.
Json primary_monitor_json(GdkDisplay* display);

// The monitor whose area holds the physical point, or null when it lies on none.
Json monitor_at_json(GdkDisplay* display, double x, double y);

// The pointer's position {x, y} on the screen; scale is the calling window's scale factor.
Result<Json> cursor_position_json(GdkDisplay* display, int scale);

}  // namespace kestro
