// The pages' menus and tray icons: menus built and changed through the bridge, what a tray icon
// shows of them, and what a page hears when an item or icon is chosen.

#include <gtest/gtest.h>

#include "core/base64.hpp"
#include "manifest/manifest.hpp"
#include "shell/call_dispatch.hpp"
#include "shell/fake/fake_app.hpp"
#include "shell/services/offered/offered_services.hpp"
#include "shell/services/services.hpp"

namespace kestro {
namespace {

class MenuTrayTest : public ::testing::Test {
 protected:
  MenuTrayTest() : permissions(permission_list()), dispatcher(permissions, nullptr) {
    MenuPorts ports;
    ports.popup = [this](std::string_view label, const TrayMenu& menu, std::optional<MenuPoint> at,
                         std::function<void(std::string_view)> chosen) -> Result<void> {
      popups.push_back({std::string(label), menu, at});
      popup_chosen = std::move(chosen);
      return success();
    };
    ports.edit = [this](std::string_view label, std::string_view command) {
      edits.push_back(std::string(label) + " " + std::string(command));
    };
    ports.accelerator_valid = [](std::string_view text) { return text != "Ctrl+"; };
    menus = std::make_shared<PageMenus>(std::move(ports), images,
                                        MenuLimits{.max_nodes = 40, .max_children = 8});
    services.push_back(make_image_service(
        [](std::string_view, std::uint64_t) -> Result<RgbaImage> {
          return make_error("no decoding here");
        },
        images));
    services.push_back(make_menu_service(menus));
    services.push_back(make_tray_service(
        [this](AppHandle&, TrayIconSetup setup) {
          auto tray = std::make_unique<FakeTray>();
          tray->setup = std::move(setup);
          trays.push_back(tray.get());
          return tray;
        },
        menus));
    services.push_back(make_resources_service([this] {
      std::vector<ResourceHolder*> holders;
      for (auto& s : services) {
        if (auto* holder = dynamic_cast<ResourceHolder*>(s.get())) holders.push_back(holder);
      }
      return holders;
    }));
    for (auto& s : services) dispatcher.add_service(*s);
  }

  CapturedAnswer invoke(const std::string& cmd, const Json& args,
                        const std::string& label = "main") {
    CapturedAnswer answer;
    dispatcher.dispatch_message(dump_json(Json{{"cmd", cmd}, {"args", args}}), app,
                                CallOrigin{label, true}, capture_answer(answer));
    EXPECT_EQ(answer.count, 1) << cmd;
    return answer;
  }

  // Makes a menu object and answers its handle.
  std::uint64_t make(const std::string& kind, Json options = Json::object(),
                     const std::string& label = "main") {
    auto made = invoke("menu.new", {{"kind", kind}, {"options", options}}, label);
    EXPECT_TRUE(made.ok()) << made.error();
    return made.ok() ? made.value()["rid"].get<std::uint64_t>() : 0;
  }

  static std::vector<std::string> texts(const std::vector<TrayMenuItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.text);
    return out;
  }

  struct Popup {
    std::string label;
    TrayMenu menu;
    std::optional<MenuPoint> at;
  };

  FakeApp app;
  PermissionList permissions;
  CallDispatcher dispatcher;
  std::shared_ptr<ImageStore> images = std::make_shared<ImageStore>(ImageLimits{});
  std::shared_ptr<PageMenus> menus;
  std::vector<std::unique_ptr<ShellService>> services;
  std::vector<FakeTray*> trays;
  std::vector<Popup> popups;
  std::function<void(std::string_view)> popup_chosen;
  std::vector<std::string> edits;
};

TEST_F(MenuTrayTest, AMenuIsBuiltReadAndChanged) {
  const auto open = make("MenuItem", {{"id", "open"}, {"text", "Open"}});
  const auto wrap = make("CheckMenuItem", {{"id", "wrap"}, {"text", "Wrap"}, {"checked", true}});
  const auto quit = make("MenuItem", {{"id", "quit"}, {"text", "Quit"}, {"accelerator", "Ctrl+Q"}});
  const auto sub = make("Submenu", {{"id", "view"}, {"text", "View"}, {"items", {wrap}}});
  const auto menu = make("Menu", {{"items", {open, quit}}});

  ASSERT_TRUE(invoke("menu.insert", {{"rid", menu}, {"items", {sub}}, {"position", 1}}).ok());
  auto listed = invoke("menu.items", {{"rid", menu}}).value();
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[1], (Json{{"rid", sub}, {"id", "view"}, {"kind", "Submenu"}}));
  EXPECT_EQ(invoke("menu.get", {{"rid", menu}, {"id", "wrap"}}).value()["rid"], wrap);
  EXPECT_EQ(invoke("menu.get", {{"rid", menu}, {"id", "nothing"}}).value(), nullptr);

  ASSERT_TRUE(invoke("menu.set_text", {{"rid", open}, {"text", "Öffnen…"}}).ok());
  EXPECT_EQ(invoke("menu.text", {{"rid", open}}).value(), "Öffnen…");
  ASSERT_TRUE(invoke("menu.set_enabled", {{"rid", open}, {"enabled", false}}).ok());
  EXPECT_EQ(invoke("menu.is_enabled", {{"rid", open}}).value(), false);
  ASSERT_TRUE(invoke("menu.set_checked", {{"rid", wrap}, {"checked", false}}).ok());
  EXPECT_EQ(invoke("menu.is_checked", {{"rid", wrap}}).value(), false);

  EXPECT_EQ(invoke("menu.remove_at", {{"rid", menu}, {"position", 0}}).value()["id"], "open");
  EXPECT_EQ(invoke("menu.remove_at", {{"rid", menu}, {"position", 9}}).value(), nullptr);
  ASSERT_TRUE(invoke("menu.prepend", {{"rid", menu}, {"items", {open}}}).ok());
  ASSERT_TRUE(invoke("menu.remove", {{"rid", menu}, {"item", quit}}).ok());
  EXPECT_EQ(invoke("menu.remove", {{"rid", menu}, {"item", quit}}).error(),
            "the menu does not hold item " + std::to_string(quit));

  const TrayMenu shown = menus->store().snapshot(menu);
  EXPECT_EQ(texts(shown.items), (std::vector<std::string>{"Öffnen…", "View"}));
  EXPECT_FALSE(shown.items[0].enabled);
  ASSERT_EQ(shown.items[1].kind, TrayMenuItemKind::Submenu);
  ASSERT_EQ(shown.items[1].children.size(), 1u);
  EXPECT_EQ(shown.items[1].children[0].kind, TrayMenuItemKind::Check);
}

TEST_F(MenuTrayTest, MenusRefuseWhatWouldBreakThem) {
  const auto item = make("MenuItem", {{"text", "A"}});
  const auto outer = make("Submenu", {{"text", "Outer"}});
  const auto inner = make("Submenu", {{"text", "Inner"}, {"items", {outer}}});
  const auto menu = make("Menu");
  const auto other_window = make("MenuItem", {{"text", "B"}}, "overlay");
  struct Case {
    std::string name;
    std::string op;
    Json args;
    std::string error;
  };
  const std::vector<Case> cases{
      {"a menu in itself",
       "menu.append",
       {{"rid", outer}, {"items", {outer}}},
       "a menu cannot contain itself"},
      {"a cycle",
       "menu.append",
       {{"rid", outer}, {"items", {inner}}},
       "a menu cannot contain itself"},
      {"a Menu as an item",
       "menu.append",
       {{"rid", outer}, {"items", {menu}}},
       "a Menu cannot be an item; use a Submenu"},
      {"another window's item",
       "menu.append",
       {{"rid", menu}, {"items", {other_window}}},
       "resource id " + std::to_string(other_window) + " is invalid"},
      {"items into an item",
       "menu.append",
       {{"rid", item}, {"items", Json::array()}},
       "a MenuItem holds no items"},
      {"too many items",
       "menu.append",
       {{"rid", menu}, {"items", std::vector<std::uint64_t>(9, item)}},
       "too many items in one menu: at most 8"},
      {"items not handles",
       "menu.append",
       {{"rid", menu}, {"items", {"a"}}},
       "invalid args `items` for command `menu.append`: expected an array of resource ids, found a "
       "string"},
      {"unknown kind", "menu.new", {{"kind", "Slider"}}, "unknown menu kind: Slider"},
      {"unknown predefined item",
       "menu.new",
       {{"kind", "PredefinedMenuItem"}, {"options", {{"item", "quit"}}}},
       "predefined item quit is not supported on this platform"},
      {"bad accelerator",
       "menu.set_accelerator",
       {{"rid", item}, {"accelerator", "Ctrl+"}},
       "invalid accelerator: Ctrl+"},
      {"check mark of a plain item",
       "menu.set_checked",
       {{"rid", item}, {"checked", true}},
       "only a CheckMenuItem has a check mark"},
      {"icon of a plain item",
       "menu.set_icon",
       {{"rid", item}, {"icon", 1}},
       "only an IconMenuItem has an icon"},
      {"an item pops up", "menu.popup", {{"rid", item}}, "only a Menu or a Submenu pops up"},
      {"macOS only",
       "menu.set_as_help_menu_for_nsapp",
       {{"rid", menu}},
       "menu.set_as_help_menu_for_nsapp is not supported on this platform"},
      {"window menu bar",
       "menu.set_as_window_menu",
       {{"rid", menu}},
       "menu.set_as_window_menu is not supported on this platform: its windows show no menu bar"},
      {"unknown handle", "menu.text", {{"rid", 99999999}}, "resource id 99999999 is invalid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = invoke(c.op, c.args);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), c.error);
  }
  // A page cannot make more than the limit, and closing gives room again.
  std::vector<std::uint64_t> made;
  CapturedAnswer last;
  while ((last = invoke("menu.new", {{"kind", "MenuItem"}})).ok())
    made.push_back(last.value()["rid"]);
  EXPECT_EQ(last.error(),
            "too many menus and menu items: at most 40; close the ones that are no longer needed");
  ASSERT_TRUE(invoke("resources.close", {{"rid", made.back()}}).ok());
  EXPECT_TRUE(invoke("menu.new", {{"kind", "MenuItem"}}).ok());
}

TEST_F(MenuTrayTest, ChoosingAnItemTellsItsPage) {
  const auto wrap = make("CheckMenuItem", {{"id", "wrap"}, {"text", "Wrap"}}, "review");
  const auto menu =
      invoke("menu.create_default", Json::object(), "review").value()["rid"].get<std::uint64_t>();
  ASSERT_TRUE(invoke("menu.append", {{"rid", menu}, {"items", {wrap}}}, "review").ok());
  ASSERT_TRUE(
      invoke("menu.popup", {{"rid", menu}, {"at", {{"x", 10}, {"y", 20.5}}}}, "review").ok());
  ASSERT_EQ(popups.size(), 1u);
  EXPECT_EQ(popups[0].label, "review");
  ASSERT_TRUE(popups[0].at.has_value());
  EXPECT_EQ(popups[0].at->y, 20.5);
  const auto& edit = popups[0].menu.items.at(0);
  EXPECT_EQ(edit.text, "Edit");
  EXPECT_EQ(texts(edit.children),
            (std::vector<std::string>{"Undo", "Redo", "", "Cut", "Copy", "Paste", "Select All"}));
  EXPECT_EQ(edit.children[2].kind, TrayMenuItemKind::Separator);

  popup_chosen(popups[0].menu.items.at(1).id);  // the check item
  popup_chosen(edit.children[4].id);            // Copy
  popup_chosen("not a handle");
  EXPECT_EQ(invoke("menu.is_checked", {{"rid", wrap}}, "review").value(), true);
  EXPECT_EQ(edits, (std::vector<std::string>{"review copy"}));
  ASSERT_EQ(app.events().size(), 2u);
  EXPECT_EQ(app.events()[0].name, "review:menu-event");
  EXPECT_EQ(app.events()[0].payload, (Json{{"id", "wrap"}}));
}

TEST_F(MenuTrayTest, APageTrayShowsItsMenuAsItChanges) {
  const RgbaImage dot{1, 1, {9, 8, 7, 255}};
  const auto icon = images->add("main", dot).value();
  const auto item = make("MenuItem", {{"id", "hello"}, {"text", "Hello"}});
  const auto menu = make("Menu", {{"items", {item}}});
  auto made = invoke(
      "tray.new",
      {{"options",
        {{"id", "mine"}, {"icon", icon}, {"menu", menu}, {"tooltip", "Tip"}, {"title", "Mine"}}}});
  ASSERT_TRUE(made.ok()) << made.error();
  const auto rid = made.value()["rid"];
  ASSERT_EQ(trays.size(), 1u);
  FakeTray& tray = *trays[0];
  EXPECT_TRUE(tray.setup.separate_item);  // never the program's own item
  EXPECT_EQ(tray.setup.tooltip, "Tip");
  EXPECT_EQ(tray.setup.title, "Mine");
  EXPECT_EQ(tray.setup.image->pixels, dot.pixels);
  EXPECT_EQ(texts(tray.setup.menu.items), (std::vector<std::string>{"Hello"}));

  ASSERT_TRUE(invoke("menu.set_text", {{"rid", item}, {"text", "Hi"}}).ok());
  ASSERT_FALSE(tray.menus.empty());
  EXPECT_EQ(texts(tray.menus.back().items), (std::vector<std::string>{"Hi"}));

  tray.setup.on_menu(app, tray.menus.back().items[0].id);
  tray.setup.on_event(app,
                      TrayEvent{TrayEventKind::Click, MouseButton::Right, MouseButtonState::Up});
  ASSERT_EQ(app.events().size(), 2u);
  EXPECT_EQ(app.events()[0].payload, (Json{{"id", "hello"}}));
  EXPECT_EQ(app.events()[1].name, "main:tray-event");
  EXPECT_EQ(app.events()[1].payload,
            (Json{{"id", "mine"}, {"type", "Click"}, {"button", "Right"}, {"button_state", "Up"}}));

  for (auto [op, args] : std::vector<std::pair<std::string, Json>>{
           {"tray.set_visible", {{"rid", rid}, {"visible", false}}},
           {"tray.set_show_menu_on_left_click", {{"rid", rid}, {"show", true}}},
           {"tray.set_title", {{"rid", rid}, {"title", "T"}}},
           {"tray.set_temp_dir_path", {{"rid", rid}, {"path", "/tmp"}}},
           {"tray.set_menu", {{"rid", rid}, {"menu", nullptr}}}}) {
    EXPECT_TRUE(invoke(op, args).ok()) << op;
  }
  EXPECT_FALSE(tray.setup.visible);
  EXPECT_TRUE(tray.setup.menu_on_left_click);
  EXPECT_TRUE(tray.menus.back().items.empty());

  EXPECT_EQ(invoke("tray.get_by_id", {{"id", "mine"}}).value(), rid);
  EXPECT_EQ(invoke("tray.get_by_id", {{"id", "mine"}}, "overlay").value(), nullptr);
  EXPECT_EQ(invoke("tray.new", {{"options", {{"id", "mine"}}}}).error(),
            "tray icon mine exists already");
  EXPECT_EQ(invoke("tray.remove_by_id", {{"id", "mine"}}).value(), true);
  EXPECT_EQ(invoke("tray.set_title", {{"rid", rid}, {"title", "T"}}).error(),
            "resource id " + rid.dump() + " is invalid");
}

TEST_F(MenuTrayTest, TrayArgumentsAreChecked) {
  const auto item = make("MenuItem");
  const auto rid = invoke("tray.new", Json::object()).value()["rid"];
  struct Case {
    std::string op;
    Json args;
    std::string error;
  };
  const std::vector<Case> cases{
      {"tray.set_icon_as_template",
       {{"rid", rid}, {"as_template", true}},
       "tray.set_icon_as_template is not supported on this platform"},
      {"tray.set_menu",
       {{"rid", rid}, {"menu", item}},
       "resource id " + std::to_string(item) + " is not a menu"},
      {"tray.set_icon",
       {{"rid", rid}, {"icon", item}},
       "resource id " + std::to_string(item) + " is not an image"},
      {"tray.set_icon",
       {{"rid", rid}, {"icon", "x"}},
       "invalid args `icon` for command `tray.set_icon`: expected an image's resource id, found a "
       "string"},
      {"tray.set_visible",
       {{"rid", rid}},
       "invalid args `visible` for command `tray.set_visible`: command tray.set_visible missing "
       "required key visible"},
      {"tray.new",
       {{"options", "x"}},
       "invalid args `options` for command `tray.new`: expected an object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    auto answer = invoke(c.op, c.args);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), c.error);
  }
}

TEST_F(MenuTrayTest, AReplacedPageLosesItsMenusAndTrays) {
  const auto item = make("MenuItem", {}, "overlay");
  ASSERT_TRUE(invoke("tray.new", {{"options", {{"id", "t"}}}}, "overlay").ok());
  ASSERT_NE(invoke("tray.get_by_id", {{"id", "t"}}, "overlay").value(), nullptr);
  for (auto& s : services) s->page_replaced("overlay");
  EXPECT_FALSE(invoke("menu.text", {{"rid", item}}, "overlay").ok());
  EXPECT_EQ(menus->store().size(), 0u);
  EXPECT_EQ(invoke("tray.get_by_id", {{"id", "t"}}, "overlay").value(), nullptr);
}

}  // namespace
}  // namespace kestro
