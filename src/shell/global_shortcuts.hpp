#pragma once
// System-wide hotkeys as the global-shortcut service holds them; the combinations are those of
// the key-grabber port (platform/key_grabber.hpp).

#include <cstdint>
#include <functional>

#include "core/result.hpp"
#include "platform/key_grabber.hpp"

namespace kestro {

class AppHandle;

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
