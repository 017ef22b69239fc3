#include "app/gtk/compose_services.hpp"

#include "platform/linux/pixbuf_decoder.hpp"
#include "platform/posix/files.hpp"
#include "platform/posix/processes.hpp"
#include "shell/gtk/gtk_page_windows.hpp"
#include "shell/gtk/menu_popup.hpp"
#include "shell/gtk/sni_tray.hpp"
#include "shell/services/core_services.hpp"
#include "shell/services/offered/offered_services.hpp"
#include "shell/services/services.hpp"

namespace kestro {
namespace {

MenuPorts menu_ports(GtkServiceHost& host) {
  MenuPorts ports;
  ports.popup = [&host](std::string_view label, const TrayMenu& menu, std::optional<MenuPoint> at,
                        std::function<void(std::string_view)> chosen) -> Result<void> {
    GtkShellWindow* window = host.find_gtk_window(label);
    if (window == nullptr) return make_error("window not found");
    return popup_menu(*window, menu, at, std::move(chosen));
  };
  ports.edit = [&host](std::string_view label, std::string_view command) {
    if (GtkShellWindow* window = host.find_gtk_window(label)) run_editing_command(*window, command);
  };
  ports.accelerator_valid = accelerator_valid;
  return ports;
}

}  // namespace

std::vector<std::unique_ptr<ShellService>> compose_shell_services(GtkServiceHost& host) {
  std::vector<std::unique_ptr<ShellService>> services;
  services.push_back(make_app_info_service(host.shell_version(), host.event_hub()));
  services.push_back(make_event_service(host.event_hub()));
  auto page_windows =
      make_gtk_page_windows([&host](std::string_view label) { return host.find_gtk_window(label); },
                            [&host] { return host.live_windows(); });
  services.push_back(make_window_service(page_windows));
  services.push_back(make_resources_service([&host] { return host.resource_holders(); }));
  services.push_back(make_path_service([](std::string identifier) {
    return current_directory_environment(std::move(identifier), parent_dir(program_path()));
  }));
  services.push_back(make_webview_service(page_windows));
  auto images = std::make_shared<ImageStore>(ImageLimits{});
  services.push_back(make_image_service(decode_png_or_jpeg, images));
  auto menus = std::make_shared<PageMenus>(menu_ports(host), images);
  services.push_back(make_menu_service(menus));
  services.push_back(make_tray_service(
      [](AppHandle& owner, TrayIconSetup icon) { return make_sni_tray(owner, std::move(icon)); },
      menus));
  return services;
}

}  // namespace kestro
