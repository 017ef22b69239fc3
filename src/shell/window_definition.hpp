#pragma once
// How the shell creates one window at start-up. Sizes are logical pixels.

#include <optional>
#include <string>

namespace kestro {

struct WindowDefinition {
  std::string label;
  std::string page = "index.html";
  std::string title = "Kestro";
  double width = 800;
  double height = 600;
  std::optional<double> min_width, min_height;
  std::optional<double> max_width, max_height;
  std::optional<double> x, y;
  bool create = true;
  bool visible = true;
  bool focus = true;
  bool focusable = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool transparent = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool shadow = true;
  bool center = false;
  bool fullscreen = false;
  bool maximized = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool file_drop = true;
};

}  // namespace kestro
