#pragma once
// System-wide hotkeys as the global-shortcut service holds them. A combination is a physical key
// (the service's key code) with modifier bits; its id is key code | modifiers << 16.

#include <cstdint>
#include <functional>

#include "core/result.hpp"

namespace kestro {

class AppHandle;

// Key code 255 marks an empty slot; no key the service knows reaches it.
inline constexpr std::uint8_t kNoKeyCode = 255;

// Modifier bits of a combination.
inline constexpr std::uint32_t kModAlt = 0x0001;
inline constexpr std::uint32_t kModControl = 0x0008;
inline constexpr std::uint32_t kModShift = 0x0200;
inline constexpr std::uint32_t kModSuper = 0x2000;

struct ArmedHotkey {
  std::uint32_t modifiers = 0;
  std::uint32_t id = 0;
  std::uint8_t key_code = kNoKeyCode;

  bool empty() const { return key_code == kNoKeyCode; }
  friend bool operator==(const ArmedHotkey&, const ArmedHotkey&) = default;
};

inline constexpr std::uint32_t combination_id(std::uint32_t modifiers, std::uint8_t key_code) {
  return static_cast<std::uint32_t>(key_code) | (modifiers << 16);
}

enum class ShortcutState { Pressed, Released };

struct ShortcutEvent {
  ArmedHotkey combination;
  ShortcutState state = ShortcutState::Pressed;
};

// The app-wide handler, called on the UI thread for every press and release of every registered
// combination.
using ShortcutHandler = std::function<void(AppHandle& app, const ShortcutEvent& event)>;

// What the hotkey registry asks of the global-shortcut service.
class GlobalShortcuts {
 public:
  virtual ~GlobalShortcuts() = default;
  // Unregisters every combination the program registered.
  virtual Result<void> release_all() = 0;
  // Whether a combination with this id is registered by the program.
  virtual bool is_claimed(const ArmedHotkey& combination) = 0;
  // Registers the combination system-wide; fails when another program holds it.
  virtual Result<void> claim(const ArmedHotkey& combination) = 0;
};

}  // namespace kestro
