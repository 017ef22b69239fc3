#include "shell/services/offered/menu_model.hpp"

#include <algorithm>
#include <deque>
#include <set>

#include "shell/resource_ids.hpp"

namespace kestro {
namespace {

constexpr std::pair<MenuKind, std::string_view> kKindNames[] = {
    {MenuKind::Menu, "Menu"},         {MenuKind::Submenu, "Submenu"},
    {MenuKind::Item, "MenuItem"},     {MenuKind::Check, "CheckMenuItem"},
    {MenuKind::Icon, "IconMenuItem"}, {MenuKind::Predefined, "PredefinedMenuItem"},
};

bool holds_children(MenuKind kind) {
  return kind == MenuKind::Menu || kind == MenuKind::Submenu;
}

}  // namespace

std::string_view menu_kind_name(MenuKind kind) {
  for (auto [k, name] : kKindNames) {
    if (k == kind) return name;
  }
  return "MenuItem";
}

std::optional<MenuKind> menu_kind_from_name(std::string_view name) {
  for (auto [kind, known] : kKindNames) {
    if (known == name) return kind;
  }
  return std::nullopt;
}

bool known_predefined_item(std::string_view name) {
  static const std::set<std::string_view> known{"separator", "undo",  "redo",      "cut",
                                                "copy",      "paste", "select_all"};
  return known.count(name) != 0;
}

Result<std::uint64_t> MenuStore::add(MenuNode node) {
  if (nodes_.size() >= limits_.max_nodes) {
    return make_error("too many menus and menu items: at most " +
                      std::to_string(limits_.max_nodes) +
                      "; close the ones that are no longer needed");
  }
  if (node.text.size() > limits_.max_text_bytes || node.id.size() > limits_.max_text_bytes) {
    return make_error("menu text too long: at most " + std::to_string(limits_.max_text_bytes) +
                      " bytes");
  }
  const std::uint64_t rid = next_resource_id();
  if (node.id.empty()) node.id = std::to_string(rid);
  nodes_.emplace(rid, std::move(node));
  return rid;
}

MenuNode* MenuStore::find(std::uint64_t rid, std::string_view window_label) {
  auto it = nodes_.find(rid);
  if (it == nodes_.end() || it->second.window_label != window_label) return nullptr;
  return &it->second;
}

MenuNode* MenuStore::find_any(std::uint64_t rid) {
  auto it = nodes_.find(rid);
  return it == nodes_.end() ? nullptr : &it->second;
}

std::optional<std::uint64_t> MenuStore::find_by_id(std::uint64_t menu, std::string_view id) const {
  std::deque<std::uint64_t> waiting{menu};
  std::set<std::uint64_t> seen{menu};
  while (!waiting.empty()) {
    auto it = nodes_.find(waiting.front());
    waiting.pop_front();
    if (it == nodes_.end()) continue;
    for (std::uint64_t child : it->second.children) {
      auto found = nodes_.find(child);
      if (found == nodes_.end()) continue;
      if (found->second.id == id) return child;
      if (seen.insert(child).second) waiting.push_back(child);
    }
  }
  return std::nullopt;
}

bool MenuStore::contains(std::uint64_t tree, std::uint64_t wanted) const {
  std::deque<std::uint64_t> waiting{tree};
  std::set<std::uint64_t> seen{tree};
  while (!waiting.empty()) {
    const std::uint64_t rid = waiting.front();
    waiting.pop_front();
    if (rid == wanted) return true;
    auto it = nodes_.find(rid);
    if (it == nodes_.end()) continue;
    for (std::uint64_t child : it->second.children) {
      if (seen.insert(child).second) waiting.push_back(child);
    }
  }
  return false;
}

Result<void> MenuStore::insert(std::uint64_t menu, std::string_view window_label,
                               const std::vector<std::uint64_t>& items,
                               std::optional<std::size_t> position) {
  MenuNode* parent = find(menu, window_label);
  if (parent == nullptr) return make_error("resource id " + std::to_string(menu) + " is invalid");
  if (!holds_children(parent->kind)) {
    return make_error("a " + std::string(menu_kind_name(parent->kind)) + " holds no items");
  }
  if (parent->children.size() + items.size() > limits_.max_children) {
    return make_error("too many items in one menu: at most " +
                      std::to_string(limits_.max_children));
  }
  for (std::uint64_t item : items) {
    MenuNode* child = find(item, window_label);
    if (child == nullptr) return make_error("resource id " + std::to_string(item) + " is invalid");
    if (child->kind == MenuKind::Menu) return make_error("a Menu cannot be an item; use a Submenu");
    if (contains(item, menu)) return make_error("a menu cannot contain itself");
  }
  const std::size_t at =
      std::min(position.value_or(parent->children.size()), parent->children.size());
  parent->children.insert(parent->children.begin() + static_cast<std::ptrdiff_t>(at), items.begin(),
                          items.end());
  return success();
}

bool MenuStore::remove(std::uint64_t menu, std::uint64_t item) {
  auto it = nodes_.find(menu);
  if (it == nodes_.end()) return false;
  auto& children = it->second.children;
  auto found = std::find(children.begin(), children.end(), item);
  if (found == children.end()) return false;
  children.erase(found);
  return true;
}

bool MenuStore::release(std::uint64_t rid, std::string_view window_label) {
  if (find(rid, window_label) == nullptr) return false;
  nodes_.erase(rid);
  // Menus that held it let go of it too, so a later handle never turns up in them.
  for (auto& [_, node] : nodes_) std::erase(node.children, rid);
  return true;
}

void MenuStore::release_all(std::string_view window_label) {
  std::erase_if(nodes_,
                [&](const auto& entry) { return entry.second.window_label == window_label; });
  for (auto& [_, node] : nodes_) {
    std::erase_if(node.children, [this](std::uint64_t child) { return nodes_.count(child) == 0; });
  }
}

TrayMenu MenuStore::snapshot(std::uint64_t menu) const {
  TrayMenu shown;
  auto it = nodes_.find(menu);
  if (it == nodes_.end()) return shown;
  std::size_t budget = limits_.shown_items;
  for (std::uint64_t child : it->second.children) add_shown(child, 1, budget, shown.items);
  return shown;
}

void MenuStore::add_shown(std::uint64_t rid, std::size_t depth, std::size_t& budget,
                          std::vector<TrayMenuItem>& out) const {
  auto it = nodes_.find(rid);
  if (it == nodes_.end() || budget == 0) return;
  --budget;
  const MenuNode& node = it->second;
  TrayMenuItem item;
  item.id = std::to_string(rid);
  item.text = node.text;
  item.enabled = node.enabled;
  item.accelerator = node.accelerator;
  item.checked = node.checked;
  item.icon = node.icon;
  switch (node.kind) {
    case MenuKind::Check:
      item.kind = TrayMenuItemKind::Check;
      break;
    case MenuKind::Submenu:
    case MenuKind::Menu:
      item.kind = TrayMenuItemKind::Submenu;
      if (depth < limits_.shown_depth) {
        for (std::uint64_t child : node.children)
          add_shown(child, depth + 1, budget, item.children);
      }
      break;
    case MenuKind::Predefined:
      item.kind =
          node.predefined == "separator" ? TrayMenuItemKind::Separator : TrayMenuItemKind::Normal;
      break;
    default:
      break;
  }
  out.push_back(std::move(item));
}

}  // namespace kestro
