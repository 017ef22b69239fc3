#pragma once
// The menus that pages build: menus, submenus and their items, each a resource of the window that
// made it. An item may sit in several menus; a menu never contains itself. What is shown (in a
// tray icon's menu or a pop-up) is a snapshot of the tree, bounded in depth and size.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "core/rgba_image.hpp"
#include "shell/tray.hpp"

namespace kestro {

enum class MenuKind { Menu, Submenu, Item, Check, Icon, Predefined };

// "Menu", "Submenu", "MenuItem", "CheckMenuItem", "IconMenuItem", "PredefinedMenuItem".
std::string_view menu_kind_name(MenuKind kind);
std::optional<MenuKind> menu_kind_from_name(std::string_view name);

struct MenuNode {
  MenuKind kind = MenuKind::Item;
  std::string id{};  // the page's own name for it; events carry it
  std::string window_label{};
  std::string text{};
  bool enabled = true;
  bool checked = false;
  std::optional<std::string> accelerator{};
  std::shared_ptr<const RgbaImage> icon{};
  std::string predefined{};               // for Predefined: "separator", "copy", ...
  std::vector<std::uint64_t> children{};  // for Menu and Submenu
};

struct MenuLimits {
  std::size_t max_nodes = 4096;     // every window's menus and items together
  std::size_t max_children = 1024;  // in one menu
  std::size_t max_text_bytes = 4096;
  std::size_t shown_depth = 16;    // submenus below this are shown empty
  std::size_t shown_items = 4096;  // items beyond this are left out of a snapshot
};

// The predefined items this shell knows: a separator and the editing commands of the page.
bool known_predefined_item(std::string_view name);

// Used on the UI thread only.
class MenuStore {
 public:
  explicit MenuStore(MenuLimits limits = {}) : limits_(limits) {}

  Result<std::uint64_t> add(MenuNode node);
  // The window's node under the handle; nullptr when it has none.
  MenuNode* find(std::uint64_t rid, std::string_view window_label);
  MenuNode* find_any(std::uint64_t rid);
  // The first node with this id in the menu's tree (the menu itself excluded), breadth first.
  std::optional<std::uint64_t> find_by_id(std::uint64_t menu, std::string_view id) const;

  // Puts the items into the menu at the position (clamped to its end); each must belong to the
  // same window and must not contain the menu.
  Result<void> insert(std::uint64_t menu, std::string_view window_label,
                      const std::vector<std::uint64_t>& items, std::optional<std::size_t> position);
  // The first occurrence of the item; false when the menu does not hold it.
  bool remove(std::uint64_t menu, std::uint64_t item);

  bool release(std::uint64_t rid, std::string_view window_label);
  void release_all(std::string_view window_label);

  // What a menu shows now. Item ids are the handles' decimal texts, so that a chosen item can
  // be found again whatever ids the page gave.
  TrayMenu snapshot(std::uint64_t menu) const;

  const MenuLimits& limits() const { return limits_; }
  std::size_t size() const { return nodes_.size(); }

 private:
  bool contains(std::uint64_t tree, std::uint64_t wanted) const;
  void add_shown(std::uint64_t rid, std::size_t depth, std::size_t& budget,
                 std::vector<TrayMenuItem>& out) const;

  MenuLimits limits_;
  std::map<std::uint64_t, MenuNode> nodes_;
};

}  // namespace kestro
