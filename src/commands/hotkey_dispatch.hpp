#pragma once

#include "commands/hotkey_registry.hpp"
#include "shell/shell.hpp"

namespace kestro {

// The app-wide handler of the global-shortcut service: a press of an armed combination becomes
// the "hotkey-action" event with the action's name; releases are ignored.
void dispatch_hotkey_action(AppHandle& app, const ShortcutEvent& event);
void dispatch_hotkey_action(HotkeyRegistry& registry, AppHandle& app, const ShortcutEvent& event);

}  // namespace kestro
