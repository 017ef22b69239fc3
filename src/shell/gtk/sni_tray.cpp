#include "shell/gtk/sni_tray.hpp"

#include <gio/gio.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/png_image.hpp"

namespace kestro {
namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

constexpr const char* kItemXml = R"XML(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>
)XML";

// Without an address and without the bus socket in the runtime directory, GIO would launch a
// bus of its own for the X display; a tray is not worth a stray daemon.
bool session_bus_reachable() {
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && address[0] != '\0') return true;
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  std::error_code error;
  return runtime != nullptr && std::filesystem::exists(std::string(runtime) + "/bus", error);
}

// One pixmap of the StatusNotifierItem protocol: width, height, ARGB32 in network byte order.
GVariant* pixmap_list(const std::vector<std::uint8_t>& argb, std::int32_t width,
                      std::int32_t height) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
  if (!argb.empty()) {
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    g_variant_builder_add(&list, "(ii@ay)", width, height, bytes);
  }
  return g_variant_builder_end(&list);
}

// The program's own item is number 1; the pages' items count on from 2.
int next_item_number() {
  static std::atomic<int> next{2};
  return next.fetch_add(1);
}

class SniTray : public TrayIcon {
 public:
  SniTray(AppHandle& app, TrayIconSetup setup) : app_(app), setup_(std::move(setup)) {
    tooltip_ = setup_.tooltip;
    title_ = setup_.title.empty() ? app_.context().config.identity.product_name : setup_.title;
    if (setup_.image) store_pixmap(*setup_.image);
    bus_name_ = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
    if (setup_.separate_item) {
      // Another item of the same connection: paths of its own, and the watcher is told the
      // item's path (it finds the connection from the caller), as the protocol allows.
      const std::string number = std::to_string(next_item_number());
      item_path_ = std::string(kItemPath) + "/" + number;
      menu_path_ = std::string(kMenuPath) + "/" + number;
    }
    if (session_bus_reachable()) {
      cancel_ = g_cancellable_new();
      g_bus_get(G_BUS_TYPE_SESSION, cancel_, on_bus, this);
    }
  }

  ~SniTray() override {
    if (cancel_ != nullptr) {
      g_cancellable_cancel(cancel_);
      g_object_unref(cancel_);
    }
    if (watch_id_ != 0) g_bus_unwatch_name(watch_id_);
    if (owner_id_ != 0) g_bus_unown_name(owner_id_);
    if (connection_ != nullptr) {
      if (registration_id_ != 0) {
        // The host found a page's item by its path on our shared connection, which stays: it
        // learns that the item is gone from its last status.
        if (setup_.separate_item) {
          g_dbus_connection_emit_signal(connection_, nullptr, item_path_.c_str(), kItemInterface,
                                        "NewStatus", g_variant_new("(s)", "Passive"), nullptr);
        }
        g_dbus_connection_unregister_object(connection_, registration_id_);
      }
      g_object_unref(connection_);
    }
    if (menu_server_ != nullptr) g_object_unref(menu_server_);
  }

  Result<void> set_menu(TrayMenu menu) override {
    setup_.menu = std::move(menu);
    if (menu_server_ != nullptr) fill_menu();
    return success();
  }

  Result<void> set_title(std::string_view title) override {
    title_ = title.empty() ? app_.context().config.identity.product_name : std::string(title);
    emit("NewTitle");
    return success();
  }

  Result<void> set_visible(bool visible) override {
    setup_.visible = visible;
    if (connection_ != nullptr && registration_id_ != 0) {
      g_dbus_connection_emit_signal(connection_, nullptr, item_path_.c_str(), kItemInterface,
                                    "NewStatus", g_variant_new("(s)", status()), nullptr);
    }
    return success();
  }

  Result<void> set_menu_on_left_click(bool menu_on_left_click) override {
    setup_.menu_on_left_click = menu_on_left_click;
    return success();
  }

  Result<void> set_icon(const RgbaImage& image) override {
    if (image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
      return make_error("tray image pixels do not match its size");
    }
    store_pixmap(image);
    emit("NewIcon");
    return success();
  }

  Result<void> set_tooltip(std::string_view text) override {
    tooltip_ = std::string(text);
    emit("NewToolTip");
    return success();
  }

 private:
  void store_pixmap(const RgbaImage& image) {
    argb_.resize(image.pixels.size());
    for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
      argb_[i] = image.pixels[i + 3];
      argb_[i + 1] = image.pixels[i];
      argb_[i + 2] = image.pixels[i + 1];
      argb_[i + 3] = image.pixels[i + 2];
    }
    width_ = static_cast<std::int32_t>(image.width);
    height_ = static_cast<std::int32_t>(image.height);
  }

  void emit(const char* signal) {
    if (connection_ == nullptr || registration_id_ == 0) return;
    g_dbus_connection_emit_signal(connection_, nullptr, item_path_.c_str(), kItemInterface, signal,
                                  nullptr, nullptr);
  }

  const char* status() const { return setup_.visible ? "Active" : "Passive"; }

  static void on_bus(GObject* /*source*/, GAsyncResult* result, gpointer data) {
    GDBusConnection* connection = g_bus_get_finish(result, nullptr);
    if (connection == nullptr) return;  // no bus after all, or the item is gone: no tray
    // GIO's shared session connection ends the process when the bus goes away (a session bus
    // restarted, or gone before the X session at logout). Only the tray depends on it: the
    // hotkeys and the runs go on without it.
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    auto* self = static_cast<SniTray*>(data);
    self->connection_ = connection;
    self->export_item();
  }

  void export_item() {
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
    static const GDBusInterfaceVTable vtable{on_method, on_get_property, nullptr, {}};
    registration_id_ = g_dbus_connection_register_object(
        connection_, item_path_.c_str(), node->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    if (registration_id_ == 0) return;
    export_menu();
    if (!setup_.separate_item) {
      owner_id_ =
          g_bus_own_name_on_connection(connection_, bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                       nullptr, nullptr, nullptr, nullptr);
    }
    // A host may start after us, or restart: register each time a watcher appears.
    watch_id_ =
        g_bus_watch_name_on_connection(connection_, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                       on_watcher, nullptr, this, nullptr);
  }

  struct MenuBinding {
    SniTray* tray;
    std::string id;
  };

  void export_menu() {
    menu_server_ = dbusmenu_server_new(menu_path_.c_str());
    fill_menu();
  }

  void fill_menu() {
    std::vector<std::unique_ptr<MenuBinding>> bindings;
    DbusmenuMenuitem* root = dbusmenu_menuitem_new();
    add_entries(root, setup_.menu.items, bindings);
    dbusmenu_server_set_root(menu_server_, root);
    g_object_unref(root);
    // The old entries went with the old root, and their bindings with them.
    menu_bindings_ = std::move(bindings);
  }

  void add_entries(DbusmenuMenuitem* parent, const std::vector<TrayMenuItem>& items,
                   std::vector<std::unique_ptr<MenuBinding>>& bindings) {
    for (const TrayMenuItem& item : items) {
      DbusmenuMenuitem* entry = dbusmenu_menuitem_new();
      if (item.kind == TrayMenuItemKind::Separator) {
        dbusmenu_menuitem_property_set(entry, DBUSMENU_MENUITEM_PROP_TYPE, "separator");
      } else {
        dbusmenu_menuitem_property_set(entry, DBUSMENU_MENUITEM_PROP_LABEL, item.text.c_str());
        dbusmenu_menuitem_property_set_bool(entry, DBUSMENU_MENUITEM_PROP_ENABLED, item.enabled);
      }
      if (item.kind == TrayMenuItemKind::Check) {
        dbusmenu_menuitem_property_set(entry, DBUSMENU_MENUITEM_PROP_TOGGLE_TYPE,
                                       DBUSMENU_MENUITEM_TOGGLE_CHECK);
        dbusmenu_menuitem_property_set_int(entry, DBUSMENU_MENUITEM_PROP_TOGGLE_STATE,
                                           item.checked ? DBUSMENU_MENUITEM_TOGGLE_STATE_CHECKED
                                                        : DBUSMENU_MENUITEM_TOGGLE_STATE_UNCHECKED);
      }
      if (item.icon) {
        if (auto png = encode_png(*item.icon)) {
          dbusmenu_menuitem_property_set_byte_array(entry, DBUSMENU_MENUITEM_PROP_ICON_DATA,
                                                    png.value().data(), png.value().size());
        }
      }
      if (item.kind == TrayMenuItemKind::Submenu) {
        dbusmenu_menuitem_property_set(entry, DBUSMENU_MENUITEM_PROP_CHILD_DISPLAY,
                                       DBUSMENU_MENUITEM_CHILD_DISPLAY_SUBMENU);
        add_entries(entry, item.children, bindings);
      } else if (item.kind != TrayMenuItemKind::Separator) {
        auto& binding =
            bindings.emplace_back(std::make_unique<MenuBinding>(MenuBinding{this, item.id}));
        g_signal_connect(entry, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(on_menu_item),
                         binding.get());
      }
      dbusmenu_menuitem_child_append(parent, entry);
      g_object_unref(entry);
    }
  }

  static void on_menu_item(DbusmenuMenuitem* /*item*/, guint /*timestamp*/, gpointer data) {
    auto* binding = static_cast<MenuBinding*>(data);
    SniTray* tray = binding->tray;
    if (tray->setup_.on_menu) tray->setup_.on_menu(tray->app_, binding->id);
  }

  static void on_watcher(GDBusConnection* connection, const gchar* /*name*/, const gchar* /*owner*/,
                         gpointer data) {
    auto* self = static_cast<SniTray*>(data);
    g_dbus_connection_call(
        connection, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
        g_variant_new(
            "(s)", self->setup_.separate_item ? self->item_path_.c_str() : self->bus_name_.c_str()),
        nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  }

  void on_event(TrayEvent event) {
    if (setup_.on_event) setup_.on_event(app_, event);
  }

  static void on_method(GDBusConnection* /*connection*/, const gchar* /*sender*/,
                        const gchar* /*path*/, const gchar* /*interface*/, const gchar* method,
                        GVariant* /*parameters*/, GDBusMethodInvocation* invocation,
                        gpointer data) {
    auto* self = static_cast<SniTray*>(data);
    const std::string name = method;
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // The host draws the menu itself from the menu object; the item only hears the clicks.
    if (name == "Activate") {
      self->on_event({TrayEventKind::Click, MouseButton::Left, MouseButtonState::Up});
    } else if (name == "SecondaryActivate") {
      self->on_event({TrayEventKind::Click, MouseButton::Middle, MouseButtonState::Up});
    } else if (name == "ContextMenu") {
      self->on_event({TrayEventKind::Click, MouseButton::Right, MouseButtonState::Up});
    }
  }

  static GVariant* on_get_property(GDBusConnection* /*connection*/, const gchar* /*sender*/,
                                   const gchar* /*path*/, const gchar* /*interface*/,
                                   const gchar* property, GError** error, gpointer data) {
    auto* self = static_cast<SniTray*>(data);
    const std::string name = property;
    if (name == "Category") return g_variant_new_string("ApplicationStatus");
    if (name == "Id") {
      // Hosts keep settings per id: a page's item must not pass for the program's.
      std::string id = self->app_.context().config.identity.identifier;
      if (self->setup_.separate_item) id += ".page." + self->setup_.id;
      return g_variant_new_string(id.c_str());
    }
    if (name == "Title") return g_variant_new_string(self->title_.c_str());
    if (name == "Status") return g_variant_new_string(self->status());
    if (name == "WindowId") return g_variant_new_int32(0);
    if (name == "IconPixmap") return pixmap_list(self->argb_, self->width_, self->height_);
    if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") {
      return pixmap_list({}, 0, 0);
    }
    if (name == "IconName" || name == "OverlayIconName" || name == "AttentionIconName" ||
        name == "AttentionMovieName") {
      return g_variant_new_string("");
    }
    if (name == "ToolTip") {
      return g_variant_new("(s@a(iiay)ss)", "", pixmap_list({}, 0, 0), self->tooltip_.c_str(), "");
    }
    // FALSE: a click activates; TRUE: the host opens the menu on a left click too.
    if (name == "ItemIsMenu") return g_variant_new_boolean(self->setup_.menu_on_left_click);
    if (name == "Menu") return g_variant_new_object_path(self->menu_path_.c_str());
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return nullptr;
  }

  AppHandle& app_;
  TrayIconSetup setup_;
  std::string tooltip_;
  std::string title_;
  GCancellable* cancel_ = nullptr;
  std::string item_path_ = kItemPath;
  std::string menu_path_ = kMenuPath;
  std::vector<std::uint8_t> argb_;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::string bus_name_;
  GDBusConnection* connection_ = nullptr;
  guint registration_id_ = 0;
  guint owner_id_ = 0;
  guint watch_id_ = 0;
  DbusmenuServer* menu_server_ = nullptr;
  std::vector<std::unique_ptr<MenuBinding>> menu_bindings_;
};

}  // namespace

std::unique_ptr<TrayIcon> make_sni_tray(AppHandle& app, TrayIconSetup setup) {
  return std::make_unique<SniTray>(app, std::move(setup));
}

}  // namespace kestro
