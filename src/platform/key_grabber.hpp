#pragma once
// The key-grabber port: a system-wide hold on key combinations, and the combinations it speaks.
// A combination is a physical key (the accelerator table's key code) with modifier bits; its id
// is key code | modifiers << 16.

#include <cstdint>
#include <functional>

#include "core/result.hpp"

namespace kestro {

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

// The platform's system-wide key grab.
class KeyGrabber {
 public:
  using Sink = std::function<void(const ArmedHotkey& combination, ShortcutState state)>;
  virtual ~KeyGrabber() = default;
  // Starts delivering presses and releases of grabbed combinations to the sink, from a thread
  // of the grabber's own.
  virtual Result<void> start(Sink sink) = 0;
  // Holds the combination system-wide, whatever the state of Caps Lock and Num Lock; the error
  // says why not (another program holds it, the key does not exist on this keyboard).
  virtual Result<void> grab(const ArmedHotkey& combination) = 0;
  virtual void ungrab(const ArmedHotkey& combination) = 0;
};

}  // namespace kestro
