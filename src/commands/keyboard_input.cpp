#include "commands/keyboard_input.hpp"

#include <algorithm>
#include <string>

#include "core/log_line.hpp"

namespace kestro {
namespace {

constexpr int kModifierPolls = 25;
constexpr std::uint32_t kModifierPollMs = 10;
constexpr std::uint32_t kAfterModifiersMs = 40;
constexpr std::uint64_t kKeysPerBatch = 100;
constexpr std::uint32_t kAfterSelectionBatchMs = 8;
constexpr std::uint32_t kAfterSelectionMs = 40;
constexpr std::uint32_t kAfterSelectAllMs = 40;
constexpr std::uint32_t kAfterTapMs = 30;

bool any_modifier_held(Desktop& desktop) {
  return desktop.any_key_down(kModifierKeys);
}

void tap(Desktop& desktop, VirtualKey key) {
  const KeyEvent batch[] = {key_down(desktop, key), key_up(desktop, key)};
  send_batch_then_wait(desktop, batch, kAfterTapMs);
}

}  // namespace

bool is_extended_key(VirtualKey key) {
  return (key >= 0x21 && key <= 0x28) || key == 0x2D || key == 0x2E;
}

KeyEvent key_down(Desktop& desktop, VirtualKey key) {
  return KeyEvent{key, desktop.virtual_key_scan_code(key), is_extended_key(key) ? kKeyExtended : 0};
}

KeyEvent key_up(Desktop& desktop, VirtualKey key) {
  KeyEvent event = key_down(desktop, key);
  event.flags |= kKeyUp;
  return event;
}

std::vector<KeyEvent> key_chord(Desktop& desktop, std::initializer_list<VirtualKey> keys) {
  std::vector<KeyEvent> batch;
  batch.reserve(keys.size() * 2);
  for (VirtualKey key : keys) batch.push_back(key_down(desktop, key));
  for (auto it = std::rbegin(keys); it != std::rend(keys); ++it)
    batch.push_back(key_up(desktop, *it));
  return batch;
}

std::uint32_t send_batch(Desktop& desktop, std::span<const KeyEvent> batch) {
  std::uint32_t sent = desktop.send_input(batch);
  if (sent == 0) {
    log_line("X11", "Key input sent no events, error = " + std::to_string(desktop.last_error()) +
                        " (1=no XTest extension)");
  }
  return sent;
}

std::uint32_t send_batch_then_wait(Desktop& desktop, std::span<const KeyEvent> batch,
                                   std::uint32_t wait_ms) {
  const std::uint64_t sent_at = desktop.monotonic_now_us();
  std::uint32_t sent = send_batch(desktop, batch);
  sleep_rest_of_wait(desktop, sent_at, wait_ms);
  return sent;
}

void sleep_rest_of_wait(Desktop& desktop, std::uint64_t since_us, std::uint32_t wait_ms) {
  const std::uint64_t now = desktop.monotonic_now_us();
  const std::uint64_t passed_ms = now > since_us ? (now - since_us) / 1000 : 0;
  if (passed_ms >= wait_ms) return;
  desktop.sleep_ms(wait_ms - static_cast<std::uint32_t>(passed_ms));
}

void wait_modifiers_released(Desktop& desktop) {
  for (int polls = 0; polls < kModifierPolls && any_modifier_held(desktop); ++polls) {
    desktop.sleep_ms(kModifierPollMs);
  }
  release_modifier_keys(desktop);
  desktop.sleep_ms(kAfterModifiersMs);
}

void release_modifier_keys(Desktop& desktop) {
  std::vector<KeyEvent> batch;
  for (VirtualKey key : kModifierKeys) batch.push_back(key_up(desktop, key));
  send_batch_then_wait(desktop, batch, kAfterModifiersMs);
}

void force_focus_window(Desktop& desktop, WindowHandle window) {
  if (window == 0 || !desktop.is_window(window)) return;
  ThreadId current = desktop.current_thread_id();
  ThreadId owner = desktop.window_thread_id(window);
  bool attached = current != owner && current != 0 && owner != 0 &&
                  desktop.attach_thread_input(current, owner, true);
  if (desktop.is_iconic(window)) desktop.restore_window(window);
  desktop.bring_window_to_top(window);
  (void)desktop.set_foreground_window(window);
  // The control that holds the focus keeps it: the window itself is not given to set_focus.
  if (WindowHandle focus = desktop.get_focus(); focus != 0) desktop.set_focus(focus);
  if (attached) desktop.attach_thread_input(current, owner, false);
}

WindowHandle focused_control(Desktop& desktop) {
  WindowHandle foreground = desktop.foreground_window();
  if (foreground == 0) return 0;
  ThreadId owner = desktop.window_thread_id(foreground);
  ThreadId current = desktop.current_thread_id();
  WindowHandle focus = 0;
  if (owner != 0 && owner != current) {
    bool attached = desktop.attach_thread_input(current, owner, true);
    focus = desktop.get_focus();
    if (attached) desktop.attach_thread_input(current, owner, false);
  } else {
    focus = desktop.get_focus();
  }
  return focus != 0 ? focus : foreground;
}

bool window_kept_from_front(Desktop& desktop, WindowHandle window) {
  WindowHandle front = desktop.foreground_window();
  return front != 0 && front != window && desktop.get_focus() != window;
}

namespace {

// Shift held over count taps of one arrow, in batches.
void select_with_arrow(Desktop& desktop, VirtualKey arrow, std::uint64_t count) {
  std::uint64_t remaining = count;
  while (remaining > 0) {
    std::uint64_t keys = std::min(remaining, kKeysPerBatch);
    std::vector<KeyEvent> batch;
    batch.reserve(keys * 2 + 2);
    batch.push_back(key_down(desktop, vk::kShift));
    for (std::uint64_t i = 0; i < keys; ++i) {
      batch.push_back(key_down(desktop, arrow));
      batch.push_back(key_up(desktop, arrow));
    }
    batch.push_back(key_up(desktop, vk::kShift));
    send_batch(desktop, batch);
    desktop.sleep_ms(kAfterSelectionBatchMs);
    remaining -= keys;
  }
  desktop.sleep_ms(kAfterSelectionMs);
}

}  // namespace

void select_chars_left(Desktop& desktop, std::uint64_t count) {
  select_with_arrow(desktop, vk::kLeft, count);
}

void select_chars_right(Desktop& desktop, std::uint64_t count) {
  select_with_arrow(desktop, vk::kRight, count);
}

void send_select_all(Desktop& desktop) {
  send_batch_then_wait(desktop, key_chord(desktop, {vk::kControl, vk::kA}), kAfterSelectAllMs);
}

void tap_right_arrow(Desktop& desktop) {
  tap(desktop, vk::kRight);
}

void tap_left_arrow(Desktop& desktop) {
  tap(desktop, vk::kLeft);
}

void tap_backspace(Desktop& desktop) {
  tap(desktop, vk::kBackspace);
}

}  // namespace kestro
