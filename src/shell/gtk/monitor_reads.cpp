#include "shell/gtk/monitor_reads.hpp"

namespace kestro {
namespace {

Json rect_json(const GdkRectangle& rect, int scale) {
  return Json{{"position", Json{{"x", rect.x * scale}, {"y", rect.y * scale}}},
              {"size", Json{{"width", rect.width * scale}, {"height", rect.height * scale}}}};
}

bool holds(const GdkRectangle& rect, int scale, double x, double y) {
  const double left = static_cast<double>(rect.x) * scale;
  const double top = static_cast<double>(rect.y) * scale;
  return x >= left && x < left + static_cast<double>(rect.width) * scale && y >= top &&
         y < top + static_cast<double>(rect.height) * scale;
}

}  // namespace

Json monitor_json(GdkMonitor* monitor) {
  if (monitor == nullptr) return nullptr;
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle bounds{};
  GdkRectangle work{};
  gdk_monitor_get_geometry(monitor, &bounds);
  gdk_monitor_get_workarea(monitor, &work);
  const char* model = gdk_monitor_get_model(monitor);
  Json answer = rect_json(bounds, scale);
  answer["name"] = model != nullptr ? Json(std::string(model)) : Json(nullptr);
  answer["work_area"] = rect_json(work, scale);
  answer["scale_factor"] = static_cast<double>(scale);
  return answer;
}

Json all_monitors_json(GdkDisplay* display) {
  Json monitors = Json::array();
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i)
    monitors.push_back(monitor_json(gdk_display_get_monitor(display, i)));
  return monitors;
}

Json primary_monitor_json(GdkDisplay* display) {
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  if (primary == nullptr && gdk_display_get_n_monitors(display) > 0) {
    primary = gdk_display_get_monitor(display, 0);
  }
  return monitor_json(primary);
}

Json monitor_at_json(GdkDisplay* display, double x, double y) {
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle bounds{};
    gdk_monitor_get_geometry(monitor, &bounds);
    if (holds(bounds, gdk_monitor_get_scale_factor(monitor), x, y)) return monitor_json(monitor);
  }
  return nullptr;
}

Result<Json> cursor_position_json(GdkDisplay* display, int scale) {
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return make_error("the display has no pointer");
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  return Json{{"x", x * scale}, {"y", y * scale}};
}

}  // namespace kestro
