// The pages' tray service: tray icons that a page makes beside the program's own (which no page
// reaches), each a resource of the window that made it, with a menu of the menu service's. A
// click on the icon reaches that page as "tray-event"; a chosen menu item as "menu-event".

#include <algorithm>

#include "core/json_args.hpp"
#include "shell/resource_ids.hpp"
#include "shell/service_operations.hpp"
#include "shell/services/offered/offered_services.hpp"

namespace kestro {
namespace {

constexpr std::string_view kTrayEvent = "tray-event";
constexpr std::size_t kMaxTrays = 16;  // for all pages together

std::string_view button_name(MouseButton button) {
  switch (button) {
    case MouseButton::Left:
      return "Left";
    case MouseButton::Right:
      return "Right";
    case MouseButton::Middle:
      return "Middle";
  }
  return "Left";
}

struct PageTray {
  std::uint64_t rid = 0;
  std::string id;
  std::string window_label;
  std::optional<std::uint64_t> menu;
  std::unique_ptr<TrayIcon> icon;
};

class TrayService : public ShellService, public ResourceHolder {
 public:
  TrayService(PageTrayFactory factory, std::shared_ptr<PageMenus> menus)
      : factory_(std::move(factory)), menus_(std::move(menus)) {
    menus_->set_change_listener([this] { show_menus(); });
  }
  ~TrayService() override { menus_->set_change_listener(nullptr); }
  std::string_view name() const override { return "tray"; }
  Result<void> initialise(AppHandle& /*app*/) override { return success(); }

  void call(PageCall& call, const UrlScope& scope) override;
  std::vector<std::string_view> operations() const override;

  bool release_resource(std::uint64_t rid, std::string_view window_label) override {
    return std::erase_if(trays_, [&](const PageTray& t) {
             return t.rid == rid && t.window_label == window_label;
           }) != 0;
  }
  void page_replaced(std::string_view window_label) override {
    std::erase_if(trays_, [&](const PageTray& t) { return t.window_label == window_label; });
  }

 public:  // the operations that name no tray icon by a "rid": the tables below name them
  void make_tray(PageCall& call) { answer(call, make(call)); }

  void get_by_id(PageCall& call) {
    if (auto it = named(call))
      call.reply.ok(*it == trays_.end() ? Json(nullptr) : Json((*it)->rid));
  }

  void remove_by_id(PageCall& call) {
    auto it = named(call);
    if (!it) return;
    if (*it == trays_.end()) return call.reply.ok(false);
    trays_.erase(*it);
    call.reply.ok(true);
  }

  // A tray icon of the page's, named by "rid"; nullptr, the call answered, when there is none.
  PageTray* on_tray(PageCall& call, const ArgReader& args) {
    auto rid = args.u64("rid");
    if (!rid) {
      call.reply.fail(rid.error());
      return nullptr;
    }
    PageTray* tray = find(rid.value(), call.window_label);
    if (tray == nullptr)
      call.reply.fail("resource id " + std::to_string(rid.value()) + " is invalid");
    return tray;
  }

 private:
  static void answer(PageCall& call, Result<Json> result) {
    if (!result) return call.reply.fail(result.error());
    call.reply.ok(std::move(result).value());
  }

  // The page's tray icon named by "id" (trays_.end() when there is none); nothing, the call
  // answered, when the id cannot be read.
  std::optional<std::vector<PageTray>::iterator> named(PageCall& call) {
    auto id = ArgReader(call.name, call.args).text("id");
    if (!id) {
      call.reply.fail(id.error());
      return std::nullopt;
    }
    return std::find_if(trays_.begin(), trays_.end(), [&](const PageTray& t) {
      return t.id == id.value() && t.window_label == call.window_label;
    });
  }

  PageTray* find(std::uint64_t rid, std::string_view window_label) {
    for (PageTray& tray : trays_) {
      if (tray.rid == rid && tray.window_label == window_label) return &tray;
    }
    return nullptr;
  }

  Result<std::shared_ptr<const RgbaImage>> image(const PageCall& call, const Json& value) {
    if (!value.is_number_unsigned() &&
        !(value.is_number_integer() && value.get<std::int64_t>() >= 0)) {
      return make_error("invalid args `icon` for command `" + call.name +
                        "`: expected an image's resource id, found " + describe_json(value));
    }
    auto found = menus_->images()
                     ? menus_->images()->find(value.get<std::uint64_t>(), call.window_label)
                     : nullptr;
    if (!found) return make_error("resource id " + value.dump() + " is not an image");
    return found;
  }

  Result<std::uint64_t> menu(const PageCall& call, const Json& value) {
    if (!value.is_number_unsigned() &&
        !(value.is_number_integer() && value.get<std::int64_t>() >= 0)) {
      return make_error("invalid args `menu` for command `" + call.name +
                        "`: expected a menu's resource id, found " + describe_json(value));
    }
    const auto rid = value.get<std::uint64_t>();
    MenuNode* node = menus_->store().find(rid, call.window_label);
    if (node == nullptr || (node->kind != MenuKind::Menu && node->kind != MenuKind::Submenu)) {
      return make_error("resource id " + std::to_string(rid) + " is not a menu");
    }
    return rid;
  }

  Result<Json> make(PageCall& call) {
    if (trays_.size() >= kMaxTrays) {
      return make_error("too many tray icons: at most " + std::to_string(kMaxTrays));
    }
    const Json empty = Json::object();
    const Json& options =
        call.args.is_object() && call.args.contains("options") && !call.args["options"].is_null()
            ? call.args["options"]
            : empty;
    if (!options.is_object())
      return make_error("invalid args `options` for command `tray.new`: expected an object");
    ArgReader opts("tray.new", options);
    PageTray tray;
    tray.rid = next_resource_id();
    tray.window_label = call.window_label;
    auto id = opts.optional_text("id");
    if (!id) return std::move(id).take_error();
    tray.id = id.value().value_or(std::to_string(tray.rid));
    if (std::any_of(trays_.begin(), trays_.end(), [&](const PageTray& t) {
          return t.id == tray.id && t.window_label == call.window_label;
        })) {
      return make_error("tray icon " + tray.id + " exists already");
    }
    TrayIconSetup setup;
    setup.id = tray.id;
    setup.separate_item = true;
    for (auto [key, target] :
         {std::pair{"tooltip", &setup.tooltip}, std::pair{"title", &setup.title}}) {
      auto text = opts.optional_text(key);
      if (!text) return std::move(text).take_error();
      *target = text.value().value_or("");
    }
    for (auto [key, target] : {std::pair{"menu_on_left_click", &setup.menu_on_left_click},
                               std::pair{"visible", &setup.visible}}) {
      if (!options.contains(key) || options[key].is_null()) continue;
      auto value = opts.boolean(key);
      if (!value) return std::move(value).take_error();
      *target = value.value();
    }
    if (options.contains("icon") && !options["icon"].is_null()) {
      auto icon = image(call, options["icon"]);
      if (!icon) return std::move(icon).take_error();
      setup.image = *icon.value();
    }
    if (options.contains("menu") && !options["menu"].is_null()) {
      auto chosen = menu(call, options["menu"]);
      if (!chosen) return std::move(chosen).take_error();
      tray.menu = chosen.value();
      setup.menu = menus_->store().snapshot(chosen.value());
    }
    std::weak_ptr<PageMenus> menus = menus_;
    setup.on_menu = [menus](AppHandle& app, std::string_view item) {
      if (auto alive = menus.lock()) alive->choose(app, item);
    };
    setup.on_event = [id = tray.id, label = tray.window_label](AppHandle& app,
                                                               const TrayEvent& event) {
      if (event.kind != TrayEventKind::Click) return;
      (void)app.emit_event_to(
          label, kTrayEvent,
          Json{{"id", id},
               {"type", "Click"},
               {"button", std::string(button_name(event.button))},
               {"button_state", event.state == MouseButtonState::Up ? "Up" : "Down"}});
    };
    tray.icon = factory_(*call.app, std::move(setup));
    if (!tray.icon) return make_error("the tray icon could not be made");
    Json made{{"rid", tray.rid}, {"id", tray.id}};
    trays_.push_back(std::move(tray));
    return made;
  }

  static Result<Json> done(const Result<void>& r) {
    if (!r) return make_error(r.error());
    return Json(nullptr);
  }

 public:  // the operations on one tray icon, named by "rid"
  Result<Json> set_icon(PageCall& call, const ArgReader& /*args*/, PageTray& tray) {
    if (!call.args.contains("icon") || call.args["icon"].is_null())
      return done(tray.icon->set_icon(RgbaImage{}));
    auto icon = image(call, call.args["icon"]);
    if (!icon) return std::move(icon).take_error();
    return done(tray.icon->set_icon(*icon.value()));
  }

  Result<Json> set_menu(PageCall& call, const ArgReader& /*args*/, PageTray& tray) {
    if (!call.args.contains("menu") || call.args["menu"].is_null()) {
      tray.menu.reset();
      return done(tray.icon->set_menu(TrayMenu{}));
    }
    auto chosen = menu(call, call.args["menu"]);
    if (!chosen) return std::move(chosen).take_error();
    tray.menu = chosen.value();
    return done(tray.icon->set_menu(menus_->store().snapshot(chosen.value())));
  }

  Result<Json> set_text(PageCall& call, const ArgReader& args, PageTray& tray) {
    const bool tooltip = call.name == "tray.set_tooltip";
    auto text = args.optional_text(tooltip ? "tooltip" : "title");
    if (!text) return std::move(text).take_error();
    const std::string value = text.value().value_or("");
    return done(tooltip ? tray.icon->set_tooltip(value) : tray.icon->set_title(value));
  }

  Result<Json> set_flag(PageCall& call, const ArgReader& args, PageTray& tray) {
    const bool visible = call.name == "tray.set_visible";
    auto value = args.boolean(visible ? "visible" : "show");
    if (!value) return std::move(value).take_error();
    return done(visible ? tray.icon->set_visible(value.value())
                        : tray.icon->set_menu_on_left_click(value.value()));
  }

  // Icons travel to the tray host as pixels over the bus: no temporary files are written, so the
  // folder is only checked and otherwise not needed.
  Result<Json> set_temp_dir_path(PageCall& /*call*/, const ArgReader& args, PageTray& /*tray*/) {
    auto path = args.optional_text("path");
    if (!path) return std::move(path).take_error();
    return Json(nullptr);
  }

 private:
  // A menu changed: every page tray shows its menu as it is now (menus are small).
  void show_menus() {
    for (PageTray& tray : trays_) {
      if (!tray.menu) continue;
      if (menus_->store().find_any(*tray.menu) == nullptr) tray.menu.reset();
      (void)tray.icon->set_menu(tray.menu ? menus_->store().snapshot(*tray.menu) : TrayMenu{});
    }
  }

  PageTrayFactory factory_;
  std::shared_ptr<PageMenus> menus_;
  std::vector<PageTray> trays_;
};

void not_on_this_platform(TrayService& /*service*/, PageCall& call) {
  call.reply.fail(call.name + " is not supported on this platform");
}

// The operations that name no tray icon by a "rid".
using TraysOperation = ServiceOperation<void (*)(TrayService& service, PageCall& call)>;
constexpr TraysOperation kTraysOperations[] = {
    {"tray.set_icon_as_template", not_on_this_platform},
    {"tray.set_icon_with_as_template", not_on_this_platform},
    {"tray.new", [](TrayService& service, PageCall& call) { service.make_tray(call); }},
    {"tray.get_by_id", [](TrayService& service, PageCall& call) { service.get_by_id(call); }},
    {"tray.remove_by_id", [](TrayService& service, PageCall& call) { service.remove_by_id(call); }},
};

// The operations on one tray icon, named by "rid".
using TrayOperation = ServiceOperation<Result<Json> (TrayService::*)(
    PageCall& call, const ArgReader& args, PageTray& tray)>;
constexpr TrayOperation kTrayOperations[] = {
    {"tray.set_icon", &TrayService::set_icon},
    {"tray.set_menu", &TrayService::set_menu},
    {"tray.set_tooltip", &TrayService::set_text},
    {"tray.set_title", &TrayService::set_text},
    {"tray.set_visible", &TrayService::set_flag},
    {"tray.set_show_menu_on_left_click", &TrayService::set_flag},
    {"tray.set_temp_dir_path", &TrayService::set_temp_dir_path},
};

void TrayService::call(PageCall& call, const UrlScope& /*scope*/) {
  if (auto* run = find_operation(kTraysOperations, call.name)) return (*run)(*this, call);
  ArgReader args(call.name, call.args);
  PageTray* tray = on_tray(call, args);
  if (tray == nullptr) return;
  auto* run = find_operation(kTrayOperations, call.name);
  if (run == nullptr) return call.reply.fail("command " + call.name + " not found");
  answer(call, (this->**run)(call, args, *tray));
}

std::vector<std::string_view> TrayService::operations() const {
  return operation_names(kTraysOperations, kTrayOperations);
}

}  // namespace

std::unique_ptr<ShellService> make_tray_service(PageTrayFactory factory,
                                                std::shared_ptr<PageMenus> menus) {
  return std::make_unique<TrayService>(std::move(factory), std::move(menus));
}

}  // namespace kestro
