#pragma once
// Virtual keys on X11: each maps to keysyms, each keysym to the keycode the current keyboard
// mapping gives it, and key events go to the server through XTest. The caller holds the lock of
// the connection.

#include <X11/Xlib.h>

#include <cstdint>
#include <span>
#include <vector>

#include "platform/desktop.hpp"

namespace kestro::x11 {

class Keyboard {
 public:
  explicit Keyboard(Display* display);

  bool has_xtest() const { return has_xtest_; }
  // The keycode of the key's first keysym, 0 when the keyboard has none.
  std::uint16_t keycode(VirtualKey vk);
  // Sends every event whose key the keyboard has; answers how many were sent.
  std::uint32_t send(std::span<const KeyEvent> batch);
  bool is_down(VirtualKey vk);
  // One keymap query for all of them.
  bool any_down(std::span<const VirtualKey> keys);

 private:
  void refresh_mapping_if_changed();
  std::vector<KeyCode> keycodes(VirtualKey vk);

  Display* display_;
  bool has_xtest_ = false;
};

}  // namespace kestro::x11
