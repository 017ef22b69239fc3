#pragma once

#include <functional>
#include <string>

#include "commands/hotkey_registry.hpp"
#include "shell/shell.hpp"

namespace kestro {

// Runs once when the event loop starts, after the configured windows exist: the tray icon, the
// clean-up of leftover update downloads and the start-up default hotkeys.
Result<void> setup_app(AppHandle& app);

// Starts the clean-up for the product on a thread of its own; fails when it cannot be started.
using CleanupStarter = std::function<Result<void>(std::string product_name)>;
Result<void> setup_app(AppHandle& app, HotkeyRegistry& registry,
                       const CleanupStarter& start_cleanup);

}  // namespace kestro
