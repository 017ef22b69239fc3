#pragma once
// What the menu and tray services share: the pages' menus, what happens when a shown item is
// chosen, and the shell's means of showing a menu.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/services/offered/image_store.hpp"
#include "shell/services/offered/menu_model.hpp"
#include "shell/shell.hpp"

namespace kestro {

struct MenuPoint {
  double x = 0;
  double y = 0;
};

struct MenuPorts {
  // Pops the menu up over the window (at the point, logical pixels, else at the pointer); calls
  // chosen with the shown item's id when the user picks one.
  std::function<Result<void>(std::string_view window_label, const TrayMenu& menu,
                             std::optional<MenuPoint> at,
                             std::function<void(std::string_view item_id)> chosen)>
      popup;
  // Runs an editing command ("copy", "paste", ...) in the window's page.
  std::function<void(std::string_view window_label, std::string_view command)> edit;
  // Whether the shell can show this accelerator text ("<Control>q", "Ctrl+Q").
  std::function<bool(std::string_view accelerator)> accelerator_valid;
};

class PageMenus {
 public:
  PageMenus(MenuPorts ports, std::shared_ptr<ImageStore> images, MenuLimits limits = {})
      : ports_(std::move(ports)), images_(std::move(images)), store_(limits) {}

  MenuStore& store() { return store_; }
  const MenuPorts& ports() const { return ports_; }
  ImageStore* images() { return images_.get(); }

  // After any change of a menu, whoever shows menus (the tray service) shows them again; it
  // takes its listener away (nullptr) before it goes.
  void set_change_listener(std::function<void()> listener) { listener_ = std::move(listener); }
  void changed() {
    if (listener_) listener_();
  }

  // A shown item was chosen: a check item flips, an editing item runs its command, and the page
  // that made the item hears "menu-event" with the item's id.
  void choose(AppHandle& app, std::string_view shown_id);

 private:
  MenuPorts ports_;
  std::shared_ptr<ImageStore> images_;
  MenuStore store_;
  std::function<void()> listener_;
};

// The event a page hears when one of its menu items is chosen; the payload is {"id": ...}.
inline constexpr std::string_view kMenuEvent = "menu-event";

}  // namespace kestro
