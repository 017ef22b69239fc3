#pragma once
// The tray icon's menu and clicks: both lead back to the main window, or quit.

#include <string_view>

#include "shell/shell.hpp"

namespace kestro {

inline constexpr std::string_view kTrayIconId = "main";

// The menu, in this order: "show" ("Show Kestro Window"), "quit" ("Quit Kestro").
TrayMenu tray_menu();

// A left click released on the icon shows the main window; every other event is ignored.
void handle_tray_click(AppHandle& app, const TrayEvent& event);

// "show" shows the main window; "quit" ends the program with exit code 0.
void handle_tray_menu(AppHandle& app, std::string_view item_id);

}  // namespace kestro
