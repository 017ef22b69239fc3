#include "commands/hotkey_dispatch.hpp"

#include <string>

#include "core/log_line.hpp"

namespace kestro {

void dispatch_hotkey_action(AppHandle& app, const ShortcutEvent& event) {
  dispatch_hotkey_action(hotkey_registry(), app, event);
}

void dispatch_hotkey_action(HotkeyRegistry& registry, AppHandle& app, const ShortcutEvent& event) {
  if (event.state == ShortcutState::Released) return;
  auto slot = match_hotkey_slot(registry, event.combination);
  if (!slot) return;
  const std::string action(kHotkeyActionNames[*slot]);
  log_line("Hotkey Triggered", "Action: " + action);
  // The voice dialog records in the main page, also while its window sits in the tray: the page
  // wakes before it hears of the press, since the web engine holds a resting page's microphone
  // request back unasked. It rests again when the tray leaves the recording state.
  if (action == "voice") {
    if (ShellWindow* main = app.find_window("main")) main->keep_page_live_while_hidden(true);
  }
  (void)app.broadcast_event("hotkey-action", Json(action));
}

}  // namespace kestro
