#include "platform/x11/x11_keyboard.hpp"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>

namespace kestro::x11 {
namespace {

// The keysyms of a virtual key: the first is the one pressed; a modifier's release or state
// covers both of its sides.
std::vector<KeySym> keysyms_of(VirtualKey vk) {
  switch (vk) {
    case 0x08:
      return {XK_BackSpace};
    case 0x09:
      return {XK_Tab};
    case 0x0D:
      return {XK_Return};
    case 0x10:
      return {XK_Shift_L, XK_Shift_R};
    case 0x11:
      return {XK_Control_L, XK_Control_R};
    case 0x12:
      return {XK_Alt_L, XK_Alt_R};
    case 0x1B:
      return {XK_Escape};
    case 0x21:
      return {XK_Prior};
    case 0x22:
      return {XK_Next};
    case 0x23:
      return {XK_End};
    case 0x24:
      return {XK_Home};
    case 0x25:
      return {XK_Left};
    case 0x26:
      return {XK_Up};
    case 0x27:
      return {XK_Right};
    case 0x28:
      return {XK_Down};
    case 0x2D:
      return {XK_Insert};
    case 0x2E:
      return {XK_Delete};
    case 0x5B:
      return {XK_Super_L};
    case 0x5C:
      return {XK_Super_R};
    default:
      break;
  }
  if (vk >= 'A' && vk <= 'Z') return {static_cast<KeySym>(XK_a + (vk - 'A'))};
  if (vk >= '0' && vk <= '9') return {static_cast<KeySym>(XK_0 + (vk - '0'))};
  return {};
}

bool is_modifier(VirtualKey vk) {
  return vk == 0x10 || vk == 0x11 || vk == 0x12 || vk == 0x5B || vk == 0x5C;
}

}  // namespace

Keyboard::Keyboard(Display* display) : display_(display) {
  int event_base = 0;
  int error_base = 0;
  int major = 0;
  int minor = 0;
  has_xtest_ = XTestQueryExtension(display_, &event_base, &error_base, &major, &minor) == True;
}

void Keyboard::refresh_mapping_if_changed() {
  // Nobody reads events on this connection, but the server sends every client MappingNotify
  // when the keyboard changes: pick them up here so that keysyms map to current keycodes.
  XEvent event;
  while (XCheckTypedEvent(display_, MappingNotify, &event)) {
    XRefreshKeyboardMapping(&event.xmapping);
  }
}

std::vector<KeyCode> Keyboard::keycodes(VirtualKey vk) {
  std::vector<KeyCode> codes;
  const std::vector<KeySym> keysyms = keysyms_of(vk);
  for (KeySym keysym : keysyms) {
    if (KeyCode code = XKeysymToKeycode(display_, keysym); code != 0) codes.push_back(code);
  }
  if (!is_modifier(vk)) return codes;
  // A modifier may sit on more than one key (Caps Lock made a Control, Alt and the Windows key
  // swapped): the first of each keysym is the one pressed, and every such key counts as held and
  // is let go.
  int min_code = 0;
  int max_code = 0;
  XDisplayKeycodes(display_, &min_code, &max_code);
  for (int code = min_code; code <= max_code; ++code) {
    const auto keycode = static_cast<KeyCode>(code);
    const KeySym first = XkbKeycodeToKeysym(display_, keycode, 0, 0);
    if (std::find(keysyms.begin(), keysyms.end(), first) != keysyms.end() &&
        std::find(codes.begin(), codes.end(), keycode) == codes.end()) {
      codes.push_back(keycode);
    }
  }
  return codes;
}

std::uint16_t Keyboard::keycode(VirtualKey vk) {
  refresh_mapping_if_changed();
  auto codes = keycodes(vk);
  return codes.empty() ? 0 : codes.front();
}

std::uint32_t Keyboard::send(std::span<const KeyEvent> batch) {
  if (!has_xtest_) return 0;
  refresh_mapping_if_changed();
  std::array<char, 32> state{};
  XQueryKeymap(display_, state.data());
  auto down = [&](KeyCode code) { return (state[code / 8] & (1 << (code % 8))) != 0; };
  // Keeps the snapshot current as the batch presses and releases keys.
  auto fake = [&](KeyCode code, bool press) {
    XTestFakeKeyEvent(display_, code, press ? True : False, CurrentTime);
    auto bit = static_cast<char>(1 << (code % 8));
    state[code / 8] = static_cast<char>(press ? (state[code / 8] | bit) : (state[code / 8] & ~bit));
  };

  std::uint32_t sent = 0;
  for (const KeyEvent& event : batch) {
    auto codes = keycodes(event.vk);
    if (codes.empty()) continue;
    bool press = (event.flags & kKeyUp) == 0;
    if (!press && is_modifier(event.vk)) {
      // Letting go of a modifier lets go of whichever side is down (the user may hold the right
      // one); with neither down the release goes to the first side, as the batch asks.
      bool any = false;
      for (KeyCode code : codes) {
        if (down(code)) {
          fake(code, false);
          any = true;
        }
      }
      if (!any) fake(codes.front(), false);
    } else {
      fake(codes.front(), press);
    }
    ++sent;
  }
  // The whole batch reaches the server before the caller's wait begins.
  XSync(display_, False);
  return sent;
}

bool Keyboard::is_down(VirtualKey vk) {
  return any_down(std::span<const VirtualKey>(&vk, 1));
}

bool Keyboard::any_down(std::span<const VirtualKey> keys) {
  refresh_mapping_if_changed();
  std::array<char, 32> state{};
  XQueryKeymap(display_, state.data());
  for (VirtualKey vk : keys) {
    for (KeyCode code : keycodes(vk)) {
      if ((state[code / 8] & (1 << (code % 8))) != 0) return true;
    }
  }
  return false;
}

}  // namespace kestro::x11
