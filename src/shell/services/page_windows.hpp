#pragma once
// The page windows as the window and web-view services read and change them. The GTK shell
// answers from its toplevels and their web views; the fuzzer and the tests from a fake. Sizes
// and positions here are the toolkit's logical pixels, with the window's scale beside them:
// the services answer the pages in physical pixels.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"

namespace kestro {

struct LogicalPoint {
  int x = 0;
  int y = 0;
};

struct LogicalSize {
  int width = 0;
  int height = 0;
};

// One window as it is at the moment it is asked about.
struct PageWindowState {
  int scale = 1;
  LogicalSize inner_size;
  // The window with its frame, and where its content begins on the screen: zero while the
  // window has not been on the screen yet.
  LogicalPoint frame_position;
  LogicalSize frame_size;
  LogicalPoint inner_position;
  std::string title;
  bool visible = false;
  bool focused = false;
  bool decorated = false;
  bool resizable = false;
  bool closable = false;
  bool always_on_top = false;  // as asked by the window manager, or by the window's definition
  bool minimized = false;
  bool maximized = false;
  bool fullscreen = false;
  bool enabled = false;
  bool maximizable = false;  // from the window's definition
  bool minimizable = false;
  bool on_screen = false;  // it has been mapped: only then does it have a monitor
  // Its web view: where it sits within the window and how large it is; none without a view.
  std::optional<LogicalPoint> view_position;
  std::optional<LogicalSize> view_size;
};

// A size or position as the pages are answered it: in physical pixels.
inline Json physical_size_json(LogicalSize size, int scale) {
  return Json{{"width", size.width * scale}, {"height", size.height * scale}};
}
inline Json physical_position_json(LogicalPoint point, int scale) {
  return Json{{"x", point.x * scale}, {"y", point.y * scale}};
}

class PageWindows {
 public:
  virtual ~PageWindows() = default;
  // The labels of the windows that exist now, in the order they were made.
  virtual std::vector<std::string> labels() = 0;
  // Nothing when there is no such window, or it has been destroyed.
  virtual std::optional<PageWindowState> state(std::string_view label) = 0;
  // A CSS colour text; an error when the toolkit cannot read it.
  virtual Result<void> set_background_color(std::string_view label, std::string_view colour) = 0;
  virtual void set_maximized(std::string_view label, bool maximized) = 0;

  // Monitors as the pages read them, in physical pixels: {name, position, size, work_area,
  // scale_factor}; null for none. They are read on the named window's display.
  virtual Json current_monitor(std::string_view label) = 0;
  virtual Json primary_monitor(std::string_view label) = 0;
  virtual Json available_monitors(std::string_view label) = 0;
  virtual Json monitor_at(std::string_view label, double x, double y) = 0;
  // The pointer's position {x, y}, in the named window's physical pixels.
  virtual Result<Json> cursor_position(std::string_view label) = 0;
};

}  // namespace kestro
