#include "commands/tray_menu.hpp"

#include "commands/main_window.hpp"

namespace kestro {
namespace {

void show_main(AppHandle& app) {
  if (ShellWindow* main = app.find_window("main")) show_main_window(*main);
}

}  // namespace

TrayMenu tray_menu() {
  return TrayMenu{{
      TrayMenuItem{"show", "Show Kestro Window", true, std::nullopt},
      TrayMenuItem{"quit", "Quit Kestro", true, std::nullopt},
  }};
}

void handle_tray_click(AppHandle& app, const TrayEvent& event) {
  if (event.kind == TrayEventKind::Click && event.button == MouseButton::Left &&
      event.state == MouseButtonState::Up) {
    show_main(app);
  }
}

void handle_tray_menu(AppHandle& app, std::string_view item_id) {
  if (item_id == "show") {
    show_main(app);
  } else if (item_id == "quit") {
    app.request_app_exit(0);
  }
}

}  // namespace kestro
