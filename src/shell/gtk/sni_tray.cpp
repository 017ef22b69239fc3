#include "shell/gtk/sni_tray.hpp"

#include <gio/gio.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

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

class SniTray : public TrayIcon {
 public:
  SniTray(AppHandle& app, TrayIconSetup setup) : app_(app), setup_(std::move(setup)) {
    tooltip_ = setup_.tooltip;
    if (setup_.image) store_pixmap(*setup_.image);
    bus_name_ = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
    if (session_bus_reachable()) g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, this);
  }

  ~SniTray() override {
    if (watch_id_ != 0) g_bus_unwatch_name(watch_id_);
    if (owner_id_ != 0) g_bus_unown_name(owner_id_);
    if (connection_ != nullptr) {
      if (registration_id_ != 0) g_dbus_connection_unregister_object(connection_, registration_id_);
      g_object_unref(connection_);
    }
    if (menu_server_ != nullptr) g_object_unref(menu_server_);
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
    g_dbus_connection_emit_signal(connection_, nullptr, kItemPath, kItemInterface, signal, nullptr,
                                  nullptr);
  }

  static void on_bus(GObject* /*source*/, GAsyncResult* result, gpointer data) {
    auto* self = static_cast<SniTray*>(data);
    self->connection_ = g_bus_get_finish(result, nullptr);
    if (self->connection_ == nullptr) return;  // no bus after all: no tray
    self->export_item();
  }

  void export_item() {
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
    static const GDBusInterfaceVTable vtable{on_method, on_get_property, nullptr, {}};
    registration_id_ = g_dbus_connection_register_object(
        connection_, kItemPath, node->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    if (registration_id_ == 0) return;
    export_menu();
    owner_id_ =
        g_bus_own_name_on_connection(connection_, bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                     nullptr, nullptr, nullptr, nullptr);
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
    menu_server_ = dbusmenu_server_new(kMenuPath);
    DbusmenuMenuitem* root = dbusmenu_menuitem_new();
    for (const TrayMenuItem& item : setup_.menu.items) {
      DbusmenuMenuitem* entry = dbusmenu_menuitem_new();
      dbusmenu_menuitem_property_set(entry, DBUSMENU_MENUITEM_PROP_LABEL, item.text.c_str());
      dbusmenu_menuitem_property_set_bool(entry, DBUSMENU_MENUITEM_PROP_ENABLED, item.enabled);
      auto& binding =
          menu_bindings_.emplace_back(std::make_unique<MenuBinding>(MenuBinding{this, item.id}));
      g_signal_connect(entry, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(on_menu_item),
                       binding.get());
      dbusmenu_menuitem_child_append(root, entry);
      g_object_unref(entry);
    }
    dbusmenu_server_set_root(menu_server_, root);
    g_object_unref(root);
  }

  static void on_menu_item(DbusmenuMenuitem* /*item*/, guint /*timestamp*/, gpointer data) {
    auto* binding = static_cast<MenuBinding*>(data);
    SniTray* tray = binding->tray;
    if (tray->setup_.on_menu) tray->setup_.on_menu(tray->app_, binding->id);
  }

  static void on_watcher(GDBusConnection* connection, const gchar* /*name*/, const gchar* /*owner*/,
                         gpointer data) {
    auto* self = static_cast<SniTray*>(data);
    g_dbus_connection_call(connection, kWatcherName, kWatcherPath, kWatcherName,
                           "RegisterStatusNotifierItem",
                           g_variant_new("(s)", self->bus_name_.c_str()), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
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
    if (name == "Id")
      return g_variant_new_string(self->app_.context().config.identity.identifier.c_str());
    if (name == "Title")
      return g_variant_new_string(self->app_.context().config.identity.product_name.c_str());
    if (name == "Status") return g_variant_new_string("Active");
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
    if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);  // a click activates
    if (name == "Menu") return g_variant_new_object_path(kMenuPath);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return nullptr;
  }

  AppHandle& app_;
  TrayIconSetup setup_;
  std::string tooltip_;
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
