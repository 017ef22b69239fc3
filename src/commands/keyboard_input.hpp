#pragma once
// Acting on another application as if the user typed: waiting for the hotkey's modifiers to be
// let go, releasing them, giving a window the focus, and a few key sequences. None of these
// fails: a batch the system refuses is logged and the waits still run.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "platform/desktop.hpp"

namespace kestro {

namespace vk {
inline constexpr VirtualKey kBackspace = 0x08;
inline constexpr VirtualKey kShift = 0x10;
inline constexpr VirtualKey kControl = 0x11;
inline constexpr VirtualKey kAlt = 0x12;
inline constexpr VirtualKey kLeft = 0x25;
inline constexpr VirtualKey kRight = 0x27;
inline constexpr VirtualKey kInsert = 0x2D;
inline constexpr VirtualKey kDelete = 0x2E;
inline constexpr VirtualKey kA = 0x41;
inline constexpr VirtualKey kC = 0x43;
inline constexpr VirtualKey kV = 0x56;
inline constexpr VirtualKey kLeftWindows = 0x5B;
inline constexpr VirtualKey kRightWindows = 0x5C;
}  // namespace vk

// The modifiers in the order in which they are checked and released.
inline constexpr VirtualKey kModifierKeys[] = {vk::kControl, vk::kAlt, vk::kShift, vk::kLeftWindows,
                                               vk::kRightWindows};

// Page Up to Down arrow, Insert and Delete travel as extended keys.
bool is_extended_key(VirtualKey key);
KeyEvent key_down(Desktop& desktop, VirtualKey key);
KeyEvent key_up(Desktop& desktop, VirtualKey key);
// Presses the keys in order, then releases them in reverse order.
std::vector<KeyEvent> key_chord(Desktop& desktop, std::initializer_list<VirtualKey> keys);

// One batch in one call; a refusal is logged with the system's error code, nothing more.
std::uint32_t send_batch(Desktop& desktop, std::span<const KeyEvent> batch);

// A batch and the wait after it. The wait counts from the moment the batch went out: waiting
// for the window to take the keys (the X11 desktop confirms they were handled) is part of it.
std::uint32_t send_batch_then_wait(Desktop& desktop, std::span<const KeyEvent> batch,
                                   std::uint32_t wait_ms);
// Sleeps what is left of `wait_ms` since `since_us` (the desktop's fine clock). Only whole
// milliseconds passed are taken off, so the wait is never shorter than asked.
void sleep_rest_of_wait(Desktop& desktop, std::uint64_t since_us, std::uint32_t wait_ms);

void wait_modifiers_released(Desktop& desktop);
void release_modifier_keys(Desktop& desktop);
void force_focus_window(Desktop& desktop, WindowHandle window);
// The control holding the keyboard focus in the foreground window, else that window; 0 when
// nothing is in front.
WindowHandle focused_control(Desktop& desktop);

// After force_focus_window: another known window is still in front and the target holds no
// keyboard focus (a window manager keeps a window on another desktop where it is). Keys sent now
// would reach that other window.
bool window_kept_from_front(Desktop& desktop, WindowHandle window);
void select_chars_left(Desktop& desktop, std::uint64_t count);
// Shift+Right: moves the selection's moving end right (shrinks a selection made leftwards).
void select_chars_right(Desktop& desktop, std::uint64_t count);
void send_select_all(Desktop& desktop);
void tap_right_arrow(Desktop& desktop);
void tap_left_arrow(Desktop& desktop);
void tap_backspace(Desktop& desktop);

}  // namespace kestro
