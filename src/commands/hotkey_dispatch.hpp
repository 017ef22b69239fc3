#pragma once

#include "shell/services/services.hpp"

namespace kestro {

// Turns a press of a registered combination into the action event for the main page.
void dispatch_hotkey_action(AppHandle& app, const ShortcutEvent& event);

}  // namespace kestro
