// The pages' menu service: menus, submenus and items made and changed by a page, popped up over
// its window or shown as a tray icon's menu. Each is a resource of the window that made it.

#include <charconv>

#include "core/json_args.hpp"
#include "shell/resource_ids.hpp"
#include "shell/service_operations.hpp"
#include "shell/services/offered/offered_services.hpp"

namespace kestro {

void PageMenus::choose(AppHandle& app, std::string_view shown_id) {
  std::uint64_t rid = 0;
  const auto parsed = std::from_chars(shown_id.data(), shown_id.data() + shown_id.size(), rid);
  if (parsed.ec != std::errc{} || parsed.ptr != shown_id.data() + shown_id.size()) return;
  MenuNode* node = store_.find_any(rid);
  if (node == nullptr) return;  // closed meanwhile
  if (node->kind == MenuKind::Check) {
    node->checked = !node->checked;
    changed();
  }
  if (node->kind == MenuKind::Predefined && node->predefined != "separator" && ports_.edit) {
    ports_.edit(node->window_label, node->predefined);
  }
  (void)app.emit_event_to(node->window_label, kMenuEvent, Json{{"id", node->id}});
}

namespace {

Json describe(std::uint64_t rid, const MenuNode& node) {
  return Json{{"rid", rid}, {"id", node.id}, {"kind", std::string(menu_kind_name(node.kind))}};
}

std::string default_text(std::string_view predefined) {
  if (predefined == "undo") return "Undo";
  if (predefined == "redo") return "Redo";
  if (predefined == "cut") return "Cut";
  if (predefined == "copy") return "Copy";
  if (predefined == "paste") return "Paste";
  if (predefined == "select_all") return "Select All";
  return "";
}

class MenuService : public ShellService, public ResourceHolder {
 public:
  explicit MenuService(std::shared_ptr<PageMenus> menus) : menus_(std::move(menus)) {}
  std::string_view name() const override { return "menu"; }
  Result<void> initialise(AppHandle& /*app*/) override { return success(); }

  void call(PageCall& call, const UrlScope& scope) override;
  std::vector<std::string_view> operations() const override;

  bool release_resource(std::uint64_t rid, std::string_view window_label) override {
    if (!menus_->store().release(rid, window_label)) return false;
    menus_->changed();
    return true;
  }
  void page_replaced(std::string_view window_label) override {
    menus_->store().release_all(window_label);
    menus_->changed();
  }

 public:  // the operations: the tables below name them
  Result<Json> make(PageCall& call) {
    ArgReader args(call.name, call.args);
    auto kind_name = args.text("kind");
    if (!kind_name) return std::move(kind_name).take_error();
    auto kind = menu_kind_from_name(kind_name.value());
    if (!kind) return make_error("unknown menu kind: " + kind_name.value());
    const Json empty = Json::object();
    const Json& options =
        call.args.is_object() && call.args.contains("options") && !call.args["options"].is_null()
            ? call.args["options"]
            : empty;
    if (!options.is_object())
      return make_error("invalid args `options` for command `menu.new`: expected an object");
    ArgReader opts("menu.new", options);
    MenuNode node;
    node.kind = *kind;
    node.window_label = call.window_label;
    auto id = opts.optional_text("id");
    if (!id) return std::move(id).take_error();
    node.id = id.value().value_or("");
    if (*kind == MenuKind::Predefined) {
      auto item = opts.text("item");
      if (!item) return std::move(item).take_error();
      if (!known_predefined_item(item.value())) {
        return make_error("predefined item " + item.value() + " is not supported on this platform");
      }
      node.predefined = item.value();
      node.text = default_text(item.value());
    }
    auto text = opts.optional_text("text");
    if (!text) return std::move(text).take_error();
    if (text.value()) node.text = *text.value();
    for (auto [key, field] :
         {std::pair{"enabled", &node.enabled}, std::pair{"checked", &node.checked}}) {
      if (!options.contains(key) || options[key].is_null()) continue;
      auto value = opts.boolean(key);
      if (!value) return std::move(value).take_error();
      *field = value.value();
    }
    auto accelerator = opts.optional_text("accelerator");
    if (!accelerator) return std::move(accelerator).take_error();
    if (accelerator.value()) {
      if (auto valid = check_accelerator(*accelerator.value()); !valid)
        return std::move(valid).take_error();
      node.accelerator = accelerator.value();
    }
    if (options.contains("icon") && !options["icon"].is_null()) {
      auto icon = image(call, opts, "icon");
      if (!icon) return std::move(icon).take_error();
      node.icon = icon.value();
    }
    std::vector<std::uint64_t> items;
    if (options.contains("items") && !options["items"].is_null()) {
      auto listed = rid_list(options, "menu.new");
      if (!listed) return std::move(listed).take_error();
      items = std::move(listed).value();
    }
    auto added = menus_->store().add(std::move(node));
    if (!added) return std::move(added).take_error();
    if (!items.empty()) {
      if (auto put = menus_->store().insert(added.value(), call.window_label, items, std::nullopt);
          !put) {
        menus_->store().release(added.value(), call.window_label);
        return std::move(put).take_error();
      }
    }
    MenuNode* made = menus_->store().find(added.value(), call.window_label);
    return describe(added.value(), *made);
  }

  // A menu with an Edit submenu of the page's editing commands.
  Result<Json> make_default(PageCall& call) {
    MenuStore& store = menus_->store();
    std::vector<std::uint64_t> made;
    auto undo_all = [&](Error error) -> Result<Json> {
      for (std::uint64_t rid : made) store.release(rid, call.window_label);
      return error;
    };
    std::vector<std::uint64_t> edit_items;
    for (const char* item : {"undo", "redo", "separator", "cut", "copy", "paste", "select_all"}) {
      auto added = store.add(MenuNode{.kind = MenuKind::Predefined,
                                      .window_label = call.window_label,
                                      .text = default_text(item),
                                      .predefined = item});
      if (!added) return undo_all(std::move(added).take_error());
      made.push_back(added.value());
      edit_items.push_back(added.value());
    }
    auto edit = store.add(MenuNode{.kind = MenuKind::Submenu,
                                   .window_label = call.window_label,
                                   .text = "Edit",
                                   .children = edit_items});
    if (!edit) return undo_all(std::move(edit).take_error());
    made.push_back(edit.value());
    auto menu = store.add(MenuNode{
        .kind = MenuKind::Menu, .window_label = call.window_label, .children = {edit.value()}});
    if (!menu) return undo_all(std::move(menu).take_error());
    return describe(menu.value(), *store.find(menu.value(), call.window_label));
  }

 private:
  Result<void> check_accelerator(const std::string& text) const {
    if (menus_->ports().accelerator_valid && !menus_->ports().accelerator_valid(text)) {
      return make_error("invalid accelerator: " + text);
    }
    return success();
  }

  Result<std::shared_ptr<const RgbaImage>> image(PageCall& call, const ArgReader& args,
                                                 std::string_view key) {
    auto rid = args.u64(key);
    if (!rid) return std::move(rid).take_error();
    auto found =
        menus_->images() ? menus_->images()->find(rid.value(), call.window_label) : nullptr;
    if (!found)
      return make_error("resource id " + std::to_string(rid.value()) + " is not an image");
    return found;
  }

  static Result<std::vector<std::uint64_t>> rid_list(const Json& args, std::string_view command) {
    const Json* items = args.is_object() && args.contains("items") ? &args["items"] : nullptr;
    std::vector<std::uint64_t> rids;
    if (items == nullptr || !items->is_array()) {
      return make_error("invalid args `items` for command `" + std::string(command) +
                        "`: expected an array of resource ids");
    }
    for (const Json& item : *items) {
      if (!item.is_number_unsigned() &&
          !(item.is_number_integer() && item.get<std::int64_t>() >= 0)) {
        return make_error("invalid args `items` for command `" + std::string(command) +
                          "`: expected an array of resource ids, found " + describe_json(item));
      }
      rids.push_back(item.get<std::uint64_t>());
    }
    return rids;
  }

 public:  // the operations on one menu or item, named by "rid"
  Result<Json> add_items(PageCall& call, const ArgReader& args, std::uint64_t rid,
                         MenuNode& /*node*/) {
    const std::string& op = call.name;
    auto items = rid_list(call.args, op);
    if (!items) return std::move(items).take_error();
    std::optional<std::size_t> position;
    if (op == "menu.prepend") position = 0;
    if (op == "menu.insert") {
      auto at = args.u64("position");
      if (!at) return std::move(at).take_error();
      position = static_cast<std::size_t>(std::min<std::uint64_t>(at.value(), SIZE_MAX));
    }
    if (auto put = menus_->store().insert(rid, call.window_label, items.value(), position); !put) {
      return std::move(put).take_error();
    }
    return changed(nullptr);
  }

  Result<Json> items(PageCall& call, const ArgReader& /*args*/, std::uint64_t /*rid*/,
                     MenuNode& node) {
    Json list = Json::array();
    for (std::uint64_t child : node.children) {
      if (MenuNode* item = menus_->store().find(child, call.window_label))
        list.push_back(describe(child, *item));
    }
    return list;
  }

  Result<Json> get(PageCall& call, const ArgReader& args, std::uint64_t rid, MenuNode& /*node*/) {
    MenuStore& store = menus_->store();
    auto id = args.text("id");
    if (!id) return std::move(id).take_error();
    auto found = store.find_by_id(rid, id.value());
    if (!found) return Json(nullptr);
    return describe(*found, *store.find(*found, call.window_label));
  }

  Result<Json> remove(PageCall& /*call*/, const ArgReader& args, std::uint64_t rid,
                      MenuNode& /*node*/) {
    auto item = args.u64("item");
    if (!item) return std::move(item).take_error();
    if (!menus_->store().remove(rid, item.value())) {
      return make_error("the menu does not hold item " + std::to_string(item.value()));
    }
    return changed(nullptr);
  }

  Result<Json> remove_at(PageCall& call, const ArgReader& args, std::uint64_t /*rid*/,
                         MenuNode& node) {
    auto at = args.u64("position");
    if (!at) return std::move(at).take_error();
    if (at.value() >= node.children.size()) return Json(nullptr);
    const std::uint64_t item = node.children[static_cast<std::size_t>(at.value())];
    node.children.erase(node.children.begin() + static_cast<std::ptrdiff_t>(at.value()));
    MenuNode* removed = menus_->store().find(item, call.window_label);
    Json described = removed ? describe(item, *removed) : Json(nullptr);
    return changed(std::move(described));
  }

  Result<Json> text(PageCall& /*call*/, const ArgReader& /*args*/, std::uint64_t /*rid*/,
                    MenuNode& node) {
    return Json(node.text);
  }

  Result<Json> is_enabled(PageCall& /*call*/, const ArgReader& /*args*/, std::uint64_t /*rid*/,
                          MenuNode& node) {
    return Json(node.enabled);
  }

  Result<Json> is_checked(PageCall& /*call*/, const ArgReader& /*args*/, std::uint64_t /*rid*/,
                          MenuNode& node) {
    if (node.kind != MenuKind::Check) return make_error("only a CheckMenuItem has a check mark");
    return Json(node.checked);
  }

  Result<Json> set_text(PageCall& /*call*/, const ArgReader& args, std::uint64_t /*rid*/,
                        MenuNode& node) {
    auto text = args.text("text");
    if (!text) return std::move(text).take_error();
    const std::size_t limit = menus_->store().limits().max_text_bytes;
    if (text.value().size() > limit) {
      return make_error("menu text too long: at most " + std::to_string(limit) + " bytes");
    }
    node.text = std::move(text).value();
    return changed(nullptr);
  }

  Result<Json> set_flag(PageCall& call, const ArgReader& args, std::uint64_t /*rid*/,
                        MenuNode& node) {
    const bool enabled = call.name == "menu.set_enabled";
    auto value = args.boolean(enabled ? "enabled" : "checked");
    if (!value) return std::move(value).take_error();
    if (!enabled && node.kind != MenuKind::Check)
      return make_error("only a CheckMenuItem has a check mark");
    (enabled ? node.enabled : node.checked) = value.value();
    return changed(nullptr);
  }

  Result<Json> set_accelerator(PageCall& /*call*/, const ArgReader& args, std::uint64_t /*rid*/,
                               MenuNode& node) {
    auto accelerator = args.optional_text("accelerator");
    if (!accelerator) return std::move(accelerator).take_error();
    if (accelerator.value()) {
      if (auto valid = check_accelerator(*accelerator.value()); !valid)
        return std::move(valid).take_error();
    }
    node.accelerator = accelerator.value();
    return changed(nullptr);
  }

  Result<Json> set_icon(PageCall& call, const ArgReader& args, std::uint64_t /*rid*/,
                        MenuNode& node) {
    if (node.kind != MenuKind::Icon) return make_error("only an IconMenuItem has an icon");
    if (!call.args.contains("icon") || call.args["icon"].is_null()) {
      node.icon.reset();
      return changed(nullptr);
    }
    auto icon = image(call, args, "icon");
    if (!icon) return std::move(icon).take_error();
    node.icon = icon.value();
    return changed(nullptr);
  }

  Result<Json> popup(PageCall& call, const ArgReader& args, std::uint64_t rid, MenuNode& node) {
    if (node.kind != MenuKind::Menu && node.kind != MenuKind::Submenu) {
      return make_error("only a Menu or a Submenu pops up");
    }
    auto window = args.optional_text("window");
    if (!window) return std::move(window).take_error();
    std::optional<MenuPoint> at;
    if (call.args.contains("at") && !call.args["at"].is_null()) {
      ArgReader point("menu.popup", call.args["at"]);
      auto x = point.number("x");
      if (!x) return std::move(x).take_error();
      auto y = point.number("y");
      if (!y) return std::move(y).take_error();
      at = MenuPoint{x.value(), y.value()};
    }
    if (!menus_->ports().popup) return make_error("menus cannot pop up here");
    AppHandle* app = call.app;
    std::weak_ptr<PageMenus> menus = menus_;
    auto shown = menus_->ports().popup(window.value().value_or(call.window_label),
                                       menus_->store().snapshot(rid), at,
                                       [app, menus](std::string_view item) {
                                         if (auto alive = menus.lock()) alive->choose(*app, item);
                                       });
    if (!shown) return std::move(shown).take_error();
    return Json(nullptr);
  }

 private:
  Json changed(Json answer) {
    menus_->changed();
    return answer;
  }

  std::shared_ptr<PageMenus> menus_;
};

void answer(PageCall& call, Result<Json> result) {
  if (!result) return call.reply.fail(result.error());
  call.reply.ok(std::move(result).value());
}

void not_on_this_platform(MenuService& /*service*/, PageCall& call) {
  call.reply.fail(call.name + " is not supported on this platform");
}

void no_menu_bar(MenuService& /*service*/, PageCall& call) {
  call.reply.fail(call.name + " is not supported on this platform: its windows show no menu bar");
}

// The operations that name no menu by a "rid".
using MenusOperation = ServiceOperation<void (*)(MenuService& service, PageCall& call)>;
constexpr MenusOperation kMenusOperations[] = {
    {"menu.new", [](MenuService& service, PageCall& call) { answer(call, service.make(call)); }},
    {"menu.create_default",
     [](MenuService& service, PageCall& call) { answer(call, service.make_default(call)); }},
    {"menu.set_as_help_menu_for_nsapp", not_on_this_platform},
    {"menu.set_as_windows_menu_for_nsapp", not_on_this_platform},
    {"menu.set_as_app_menu", no_menu_bar},
    {"menu.set_as_window_menu", no_menu_bar},
};

// The operations on one menu or item, named by "rid".
using MenuOperation = ServiceOperation<Result<Json> (MenuService::*)(
    PageCall& call, const ArgReader& args, std::uint64_t rid, MenuNode& node)>;
constexpr MenuOperation kMenuOperations[] = {
    {"menu.append", &MenuService::add_items},
    {"menu.prepend", &MenuService::add_items},
    {"menu.insert", &MenuService::add_items},
    {"menu.items", &MenuService::items},
    {"menu.get", &MenuService::get},
    {"menu.remove", &MenuService::remove},
    {"menu.remove_at", &MenuService::remove_at},
    {"menu.popup", &MenuService::popup},
    {"menu.text", &MenuService::text},
    {"menu.is_enabled", &MenuService::is_enabled},
    {"menu.is_checked", &MenuService::is_checked},
    {"menu.set_text", &MenuService::set_text},
    {"menu.set_enabled", &MenuService::set_flag},
    {"menu.set_checked", &MenuService::set_flag},
    {"menu.set_accelerator", &MenuService::set_accelerator},
    {"menu.set_icon", &MenuService::set_icon},
};

void MenuService::call(PageCall& call, const UrlScope& /*scope*/) {
  if (auto* run = find_operation(kMenusOperations, call.name)) return (*run)(*this, call);
  ArgReader args(call.name, call.args);
  auto rid = args.u64("rid");
  if (!rid) return call.reply.fail(rid.error());
  MenuNode* node = menus_->store().find(rid.value(), call.window_label);
  if (node == nullptr)
    return call.reply.fail("resource id " + std::to_string(rid.value()) + " is invalid");
  auto* run = find_operation(kMenuOperations, call.name);
  answer(call, run != nullptr ? (this->**run)(call, args, rid.value(), *node)
                              : Result<Json>(make_error("command " + call.name + " not found")));
}

std::vector<std::string_view> MenuService::operations() const {
  return operation_names(kMenusOperations, kMenuOperations);
}

}  // namespace

std::unique_ptr<ShellService> make_menu_service(std::shared_ptr<PageMenus> menus) {
  return std::make_unique<MenuService>(std::move(menus));
}

}  // namespace kestro
