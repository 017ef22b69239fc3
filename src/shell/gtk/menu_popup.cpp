#include "shell/gtk/menu_popup.hpp"

#include <memory>
#include <string>

namespace kestro {
namespace {

struct ParsedAccelerator {
  guint key = 0;
  GdkModifierType modifiers{};
};

ParsedAccelerator parse_accelerator(std::string_view text) {
  std::string gtk_form;
  if (text.find('+') == std::string_view::npos || text.size() == 1) {
    gtk_form = std::string(text);
  } else {
    std::string_view rest = text;
    while (true) {
      const std::size_t plus = rest.find('+', 1);
      if (plus == std::string_view::npos) break;
      std::string modifier(rest.substr(0, plus));
      for (char& c : modifier) c = static_cast<char>(g_ascii_tolower(c));
      rest.remove_prefix(plus + 1);
      if (modifier == "ctrl" || modifier == "control" || modifier == "cmdorctrl" ||
          modifier == "commandorcontrol") {
        gtk_form += "<Control>";
      } else if (modifier == "shift") {
        gtk_form += "<Shift>";
      } else if (modifier == "alt" || modifier == "option") {
        gtk_form += "<Alt>";
      } else if (modifier == "super" || modifier == "meta" || modifier == "cmd" ||
                 modifier == "command") {
        gtk_form += "<Super>";
      } else {
        return {};
      }
    }
    gtk_form += std::string(rest);
  }
  ParsedAccelerator parsed;
  gtk_accelerator_parse(gtk_form.c_str(), &parsed.key, &parsed.modifiers);
  if (parsed.key == 0) {
    // Single letters are named in either case ("Q" as well as "q").
    std::string lower = gtk_form;
    const std::size_t last = lower.rfind('>');
    for (std::size_t i = last == std::string::npos ? 0 : last + 1; i < lower.size(); ++i) {
      lower[i] = static_cast<char>(g_ascii_tolower(lower[i]));
    }
    gtk_accelerator_parse(lower.c_str(), &parsed.key, &parsed.modifiers);
  }
  return parsed;
}

using Chosen = std::function<void(std::string_view item_id)>;

struct ItemBinding {
  std::shared_ptr<Chosen> chosen;
  std::string id;
};

void on_item_activate(GtkMenuItem* /*item*/, gpointer data) {
  auto* binding = static_cast<ItemBinding*>(data);
  (*binding->chosen)(binding->id);
}

void free_binding(gpointer data, GClosure* /*closure*/) {
  delete static_cast<ItemBinding*>(data);
}

GtkWidget* build_menu(const std::vector<TrayMenuItem>& items,
                      const std::shared_ptr<Chosen>& chosen) {
  GtkWidget* menu = gtk_menu_new();
  for (const TrayMenuItem& item : items) {
    GtkWidget* entry = nullptr;
    if (item.kind == TrayMenuItemKind::Separator) {
      entry = gtk_separator_menu_item_new();
    } else if (item.kind == TrayMenuItemKind::Check) {
      entry = gtk_check_menu_item_new_with_label(item.text.c_str());
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(entry), item.checked);
    } else {
      entry = gtk_menu_item_new_with_label(item.text.c_str());
    }
    gtk_widget_set_sensitive(entry, item.enabled);
    if (item.accelerator) {
      const ParsedAccelerator accel = parse_accelerator(*item.accelerator);
      GtkWidget* label = gtk_bin_get_child(GTK_BIN(entry));
      if (accel.key != 0 && label != nullptr && GTK_IS_ACCEL_LABEL(label)) {
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), accel.key, accel.modifiers);
      }
    }
    if (item.kind == TrayMenuItemKind::Submenu) {
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(entry), build_menu(item.children, chosen));
    } else if (item.kind != TrayMenuItemKind::Separator) {
      g_signal_connect_data(entry, "activate", G_CALLBACK(on_item_activate),
                            new ItemBinding{chosen, item.id}, free_binding, GConnectFlags{});
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
  }
  gtk_widget_show_all(menu);
  return menu;
}

void on_menu_hidden(GtkWidget* menu, gpointer /*data*/) {
  // Destroyed once the chosen item's handler has run (it runs before the menu hides).
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer widget) -> gboolean {
        gtk_widget_destroy(GTK_WIDGET(widget));
        return G_SOURCE_REMOVE;
      },
      menu, nullptr);
}

}  // namespace

Result<void> popup_menu(GtkShellWindow& window, const TrayMenu& menu, std::optional<MenuPoint> at,
                        std::function<void(std::string_view item_id)> chosen) {
  GtkWidget* widget = GTK_WIDGET(window.gtk_window());
  GdkWindow* gdk = gtk_widget_get_window(widget);
  if (gdk == nullptr || !window.is_visible())
    return make_error("the window " + window.label() + " is not shown");
  if (menu.items.empty()) return make_error("the menu has no items");
  auto shared = std::make_shared<Chosen>(std::move(chosen));
  GtkWidget* popup = build_menu(menu.items, shared);
  gtk_menu_attach_to_widget(GTK_MENU(popup), widget, nullptr);
  g_signal_connect(popup, "hide", G_CALLBACK(on_menu_hidden), nullptr);
  GdkRectangle rect{0, 0, 1, 1};
  if (at) {
    rect.x = static_cast<int>(at->x);
    rect.y = static_cast<int>(at->y);
  } else {
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdk));
    GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer != nullptr) gdk_window_get_device_position(gdk, pointer, &rect.x, &rect.y, nullptr);
  }
  gtk_menu_popup_at_rect(GTK_MENU(popup), gdk, &rect, GDK_GRAVITY_NORTH_WEST,
                         GDK_GRAVITY_NORTH_WEST, nullptr);
  return success();
}

void run_editing_command(GtkShellWindow& window, std::string_view command) {
  const char* name = nullptr;
  if (command == "copy") name = WEBKIT_EDITING_COMMAND_COPY;
  if (command == "cut") name = WEBKIT_EDITING_COMMAND_CUT;
  if (command == "paste") name = WEBKIT_EDITING_COMMAND_PASTE;
  if (command == "select_all") name = WEBKIT_EDITING_COMMAND_SELECT_ALL;
  if (command == "undo") name = WEBKIT_EDITING_COMMAND_UNDO;
  if (command == "redo") name = WEBKIT_EDITING_COMMAND_REDO;
  if (name != nullptr && window.view() != nullptr) {
    webkit_web_view_execute_editing_command(window.view(), name);
  }
}

bool accelerator_valid(std::string_view text) {
  return parse_accelerator(text).key != 0;
}

}  // namespace kestro
