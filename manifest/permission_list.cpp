#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "manifest/manifest.hpp"

namespace kestro {
namespace {

// Every operation a shell service offers, split into what our pages may call and what they may
// not. The admitted list is the whole of what the pages need: reading window state, the tray and
// its menu, the hotkeys, HTTP to the model endpoints, opening links and the updater. Anything that
// moves, hides or focuses windows, touches the clipboard or ends the process is done by the
// program's own commands, which decide for themselves when it is safe, so the pages get none of it.
struct ServiceOperations {
  std::string_view service;
  bool core;  // part of the "core" umbrella, whose defaults are exactly what is admitted
  std::vector<std::string_view> admitted;
  std::vector<std::string_view> refused;
  // Default set for the services outside the core; operation names, without "allow-".
  std::vector<std::string_view> defaults;
};

const std::vector<ServiceOperations>& service_operations() {
  static const std::vector<ServiceOperations> table{
      {"app",
       true,
       {"bundle_type", "identifier", "name", "shell_version", "version", "register_listener",
        "remove_listener", "supports_multiple_windows"},
       {"show", "hide", "set_theme", "default_window_icon", "set_dock_visibility",
        "fetch_data_store_identifiers", "remove_data_store"},
       {}},
      {"event", true, {"listen", "unlisten", "emit", "emit_to"}, {}, {}},
      {"image", true, {"new", "from_bytes", "from_path", "rgba", "size"}, {}, {}},
      {"menu",
       true,
       {"new",
        "get",
        "append",
        "prepend",
        "insert",
        "remove",
        "remove_at",
        "items",
        "popup",
        "create_default",
        "text",
        "set_text",
        "is_enabled",
        "set_enabled",
        "is_checked",
        "set_checked",
        "set_accelerator",
        "set_icon",
        "set_as_app_menu",
        "set_as_window_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_windows_menu_for_nsapp"},
       {},
       {}},
      {"path",
       true,
       {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
        "is_absolute"},
       {},
       {}},
      {"resources", true, {"close"}, {}, {}},
      {"tray",
       true,
       {"new", "get_by_id", "remove_by_id", "set_icon", "set_icon_as_template",
        "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
        "set_title", "set_tooltip", "set_visible"},
       {},
       {}},
      {"webview",
       true,
       {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"},
       {"create_webview", "create_webview_window", "webview_close", "webview_show", "webview_hide",
        "set_webview_position", "set_webview_size", "set_webview_focus", "set_webview_zoom",
        "set_webview_background_color", "set_webview_auto_resize", "reparent",
        "clear_all_browsing_data", "print"},
       {}},
      {"window",
       true,
       {"get_all_windows",
        "scale_factor",
        "inner_position",
        "outer_position",
        "inner_size",
        "outer_size",
        "title",
        "theme",
        "is_fullscreen",
        "is_minimized",
        "is_maximized",
        "is_focused",
        "is_decorated",
        "is_resizable",
        "is_maximizable",
        "is_minimizable",
        "is_closable",
        "is_visible",
        "is_enabled",
        "is_always_on_top",
        "current_monitor",
        "primary_monitor",
        "available_monitors",
        "monitor_from_point",
        "cursor_position",
        "activity_name",
        "scene_identifier",
        "internal_toggle_maximize",
        "set_background_color"},
       {"create",
        "show",
        "hide",
        "close",
        "destroy",
        "set_focus",
        "set_focusable",
        "set_enabled",
        "minimize",
        "unminimize",
        "maximize",
        "unmaximize",
        "toggle_maximize",
        "center",
        "set_position",
        "set_size",
        "set_min_size",
        "set_max_size",
        "set_size_constraints",
        "set_title",
        "set_decorations",
        "set_shadow",
        "set_effects",
        "set_always_on_top",
        "set_always_on_bottom",
        "set_visible_on_all_workspaces",
        "set_content_protected",
        "set_resizable",
        "set_maximizable",
        "set_minimizable",
        "set_closable",
        "set_fullscreen",
        "set_skip_taskbar",
        "set_icon",
        "set_theme",
        "set_title_bar_style",
        "set_progress_bar",
        "set_badge_count",
        "set_badge_label",
        "set_overlay_icon",
        "set_cursor_grab",
        "set_cursor_visible",
        "set_cursor_icon",
        "set_cursor_position",
        "set_ignore_cursor_events",
        "request_user_attention",
        "start_dragging",
        "start_resize_dragging"},
       {}},
      {"autostart",
       false,
       {"enable", "disable", "is_enabled"},
       {},
       {"enable", "disable", "is_enabled"}},
      // Nothing by default: reading the clipboard is the one thing this program must only ever do
      // through its own commands, right after the user pressed the hotkey.
      {"clipboard",
       false,
       {},
       {"read_text", "write_text", "read_image", "write_image", "write_html", "clear"},
       {}},
      // Registering is harmless on its own; register_all and is_registered are never needed.
      {"global_shortcut",
       false,
       {"register", "unregister", "unregister_all"},
       {"register_all", "is_registered"},
       {}},
      {"http",
       false,
       {"fetch", "fetch_send", "fetch_read_body", "fetch_cancel", "fetch_cancel_body"},
       {},
       {"fetch", "fetch_send", "fetch_read_body", "fetch_cancel", "fetch_cancel_body"}},
      {"opener",
       false,
       {"open_url", "reveal_item_in_dir"},
       {"open_path"},
       {"open_url", "reveal_item_in_dir"}},
      {"process", false, {"restart"}, {"exit"}, {"restart", "exit"}},
      {"updater",
       false,
       {"check", "download", "install", "download_and_install", "availability"},
       {},
       {"check", "download", "install", "download_and_install", "availability"}},
  };
  return table;
}

// Autostart is granted by two identical entries. Matching entries merge, so the duplicate changes
// nothing; it stays so the list keeps the grants exactly as they were given.
constexpr int kAutostartEntryCount = 2;

// http.fetch is granted once bare and once with the web scope; the merged scope is the web scope.
constexpr int kWebScope = 1;

std::string operation_name(std::string_view service, std::string_view operation) {
  return std::string(service) + "." + std::string(operation);
}

std::vector<std::string> prefixed(std::string_view prefix,
                                  const std::vector<std::string_view>& operations) {
  std::vector<std::string> names;
  for (std::string_view operation : operations) {
    names.push_back(std::string(prefix) + std::string(operation));
  }
  return names;
}

PermissionCatalogueEntry catalogue_entry(const ServiceOperations& service) {
  PermissionCatalogueEntry entry;
  entry.service = std::string(service.service);
  for (const auto* operations : {&service.admitted, &service.refused}) {
    for (std::string_view operation : *operations) {
      entry.permissions.push_back("allow-" + std::string(operation));
      entry.permissions.push_back("deny-" + std::string(operation));
    }
  }
  entry.default_set = prefixed("allow-", service.core ? service.admitted : service.defaults);
  return entry;
}

// The umbrella defines nothing itself; its default set is each core service's default set.
PermissionCatalogueEntry core_catalogue_entry() {
  PermissionCatalogueEntry entry;
  entry.service = "core";
  for (const ServiceOperations& service : service_operations()) {
    if (service.core) entry.default_set.push_back(std::string(service.service) + ":default");
  }
  return entry;
}

}  // namespace

PermissionList permission_list() {
  PermissionList list;
  for (const ServiceOperations& service : service_operations()) {
    for (std::string_view operation : service.admitted) {
      list.allowed[operation_name(service.service, operation)].push_back(PermissionEntry{});
    }
  }

  for (auto& [operation, entries] : list.allowed) {
    if (service_of(operation) == "autostart") entries.resize(kAutostartEntryCount);
  }

  PermissionEntry scoped_fetch;
  scoped_fetch.scope = kWebScope;
  list.allowed["http.fetch"].push_back(scoped_fetch);
  // Any host: the user chooses the model endpoint, local (http, any port) or hosted (https).
  list.scopes[kWebScope] = UrlScope{{{"https://*/*"}, {"http://*/*"}}, {}};

  // Links the pages may hand to the desktop: mail, phone and web, never files or programs.
  list.service_scopes["opener"] =
      UrlScope{{{"mailto:*"}, {"tel:*"}, {"http://*"}, {"https://*"}}, {}};

  list.catalogue.push_back(core_catalogue_entry());
  for (const ServiceOperations& service : service_operations()) {
    list.catalogue.push_back(catalogue_entry(service));
  }
  return list;
}

}  // namespace kestro
