#include "app/setup_app.hpp"

#include <system_error>
#include <thread>

#include "commands/leftover_downloads.hpp"
#include "commands/tray_menu.hpp"

namespace kestro {
namespace {

Result<void> start_cleanup_thread(std::string product_name) {
  try {
    std::thread([name = std::move(product_name)] {
      cleanup_leftover_update_downloads(name);
    }).detach();
  } catch (const std::system_error& error) {
    return make_error(std::string("unable to start the clean-up thread: ") + error.what());
  }
  return success();
}

}  // namespace

Result<void> setup_app(AppHandle& app) {
  return setup_app(app, hotkey_registry(), start_cleanup_thread);
}

Result<void> setup_app(AppHandle& app, HotkeyRegistry& registry,
                       const CleanupStarter& start_cleanup) {
  TrayIconSetup tray{std::string(kTrayIconId),
                     app.context().default_window_icon,
                     "Kestro",
                     tray_menu(),
                     handle_tray_menu,
                     handle_tray_click};
  if (auto created = app.tray_create(std::move(tray)); !created) {
    return std::move(created).take_error();
  }
  if (auto started = start_cleanup(app.context().config.identity.product_name); !started) {
    return started;
  }
  register_startup_defaults(registry, app);
  return success();
}

}  // namespace kestro
