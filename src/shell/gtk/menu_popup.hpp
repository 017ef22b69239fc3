#pragma once
// The GTK side of the pages' menus: popping a menu up over a window, the page's editing commands
// and which accelerator texts can be shown.

#include <functional>
#include <optional>
#include <string_view>

#include "shell/gtk/gtk_window.hpp"
#include "shell/services/offered/page_menus.hpp"

namespace kestro {

Result<void> popup_menu(GtkShellWindow& window, const TrayMenu& menu, std::optional<MenuPoint> at,
                        std::function<void(std::string_view item_id)> chosen);

// "copy", "cut", "paste", "select_all", "undo", "redo" in the window's web view.
void run_editing_command(GtkShellWindow& window, std::string_view command);

// "Ctrl+Shift+Q", "CmdOrCtrl+Q" or GTK's own "<Control><Shift>q"; false when no key is named.
bool accelerator_valid(std::string_view text);

}  // namespace kestro
