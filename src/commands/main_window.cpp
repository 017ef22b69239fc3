#include "commands/main_window.hpp"

#include "core/log_line.hpp"

namespace kestro {

Result<void> hide_window_to_tray(ShellWindow& window) {
  if (auto minimized = window.minimize(); !minimized) return minimized;
  return window.hide();
}

Result<Json> hide_main_window(AppHandle& app) {
  ShellWindow* main = app.find_window("main");
  if (main == nullptr) return Json(nullptr);
  if (auto hidden = hide_window_to_tray(*main); !hidden) return std::move(hidden).take_error();
  log_line("Backend", "Main window hidden to System Tray");
  return Json(nullptr);
}

void show_main_window(ShellWindow& window) {
  (void)window.show();
  (void)window.unminimize();
  (void)window.focus();
}

namespace {

void run_hide_main_window(PageCall& call) {
  call.reply.send(hide_main_window(*call.app));
}

}  // namespace

const PageCommand kHideMainWindowCommand{"hide_main_window", run_hide_main_window};

}  // namespace kestro
