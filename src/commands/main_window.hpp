#pragma once

#include "commands/page_command.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "shell/shell.hpp"

namespace kestro {

// Minimises, then hides; the first failure's text is the answer.
Result<void> hide_window_to_tray(ShellWindow& window);

// The main window out of sight into the tray; null when there is no main window.
Result<Json> hide_main_window(AppHandle& app);

// Shows, restores and focuses; every step runs whatever the one before did.
void show_main_window(ShellWindow& window);

// "hide_main_window": null, or the first failing step's error.
extern const PageCommand kHideMainWindowCommand;

}  // namespace kestro
