#include <string>
#include <utility>

#include "manifest/manifest.hpp"

namespace kestro {
namespace {

WindowDefinition main_window() {
  WindowDefinition window;
  window.label = "main";
  window.page = "index.html";
  window.title = "Kestro";
  window.width = 1120;
  window.height = 760;
  // Below this the settings layout starts to overlap.
  window.min_width = 900;
  window.min_height = 620;
  return window;
}

// The overlay and the review window float above the application the user is typing in: they
// must never take focus from it, show in the taskbar, or be moved and resized like normal
// windows. Both start hidden and are shown by the program when there is something to show.
WindowDefinition floating_window(std::string label, std::string page, std::string title,
                                 double width, double height) {
  WindowDefinition window;
  window.label = std::move(label);
  window.page = std::move(page);
  window.title = std::move(title);
  window.width = width;
  window.height = height;
  window.visible = false;
  window.focus = false;
  window.transparent = true;
  window.decorations = false;
  window.always_on_top = true;
  window.skip_taskbar = true;
  window.shadow = false;
  window.resizable = false;
  window.maximizable = false;
  window.minimizable = false;
  return window;
}

}  // namespace

std::vector<WindowDefinition> window_definitions() {
  std::vector<WindowDefinition> windows;
  windows.push_back(main_window());
  windows.push_back(floating_window("overlay", "overlay.html", "Kestro Status", 280, 96));
  windows.push_back(floating_window("review", "review.html", "Kestro Review", 420, 220));
  return windows;
}

}  // namespace kestro
