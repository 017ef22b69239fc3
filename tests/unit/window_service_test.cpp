// The window and web-view services over the page-window port: which window a call reads (the one
// named, else the caller's), physical pixels from the toolkit's logical ones, and the refusals.

#include <gtest/gtest.h>

#include "shell/fake/fake_app.hpp"
#include "shell/fake/fake_page_windows.hpp"
#include "shell/services/core_services.hpp"
#include "shell/services/offered/offered_services.hpp"

namespace kestro {
namespace {

class WindowServiceTest : public ::testing::Test {
 protected:
  WindowServiceTest() {
    PageWindowState main;
    main.scale = 2;
    main.inner_size = {560, 380};
    main.frame_position = {10, 20};
    main.frame_size = {570, 410};
    main.inner_position = {15, 50};
    main.title = "Kestro";
    main.resizable = true;
    main.maximizable = true;
    main.on_screen = true;
    main.view_size = LogicalSize{560, 380};
    main.view_position = LogicalPoint{0, 0};
    windows->add("main", main);
    PageWindowState overlay;
    overlay.view_size = LogicalSize{280, 96};
    overlay.view_position = LogicalPoint{3, 4};
    windows->add("overlay", overlay);  // never shown: not on the screen yet
    windows->add("bare");              // a window without a web view
  }

  CommandResult call(ShellService& service, const std::string& name, Json args = Json::object(),
                     const std::string& caller = "main") {
    std::optional<CommandResult> answer;
    PageCall page_call{
        name, std::move(args), caller, &app,
        CommandReply([&answer](CommandResult result) { answer = std::move(result); })};
    service.call(page_call, UrlScope{});
    EXPECT_TRUE(answer.has_value()) << name << " was not answered";
    return answer.value_or(CommandResult(Error{"no answer"}));
  }

  FakeApp app;
  std::shared_ptr<FakePageWindows> windows = std::make_shared<FakePageWindows>();
  std::unique_ptr<ShellService> window_service = make_window_service(windows);
  std::unique_ptr<ShellService> webview_service = make_webview_service(windows);
};

TEST_F(WindowServiceTest, ReadsTheNamedOrCallingWindowInPhysicalPixels) {
  struct Case {
    const char* op;
    Json args;
    const char* caller;
    Json expected;
  };
  const Case cases[] = {
      {"window.inner_size", Json::object(), "main", Json{{"width", 1120}, {"height", 760}}},
      {"window.outer_position", Json::object(), "main", Json{{"x", 20}, {"y", 40}}},
      {"window.inner_position", Json{{"label", "main"}}, "overlay", Json{{"x", 30}, {"y", 100}}},
      {"window.scale_factor", Json::object(), "main", Json(2.0)},
      {"window.title", Json{{"label", nullptr}}, "main", Json("Kestro")},
      {"window.current_monitor", Json::object(), "overlay", Json(nullptr)},
      {"window.get_all_windows", Json::object(), "review", Json{"main", "overlay", "bare"}},
  };
  for (const Case& c : cases) {
    auto answer = call(*window_service, c.op, c.args, c.caller);
    ASSERT_TRUE(answer.ok()) << c.op << ": " << answer.error();
    EXPECT_EQ(answer.value(), c.expected) << c.op;
  }
}

TEST_F(WindowServiceTest, RefusesWhatItCannotDoWithTheReason) {
  struct Case {
    const char* op;
    Json args;
    const char* caller;
    const char* error;
  };
  const Case cases[] = {
      {"window.title", Json{{"label", "review"}}, "main", "window not found"},
      {"window.title", Json{{"label", 5}}, "main",
       "invalid args `label` for command `window.title`"},
      {"window.monitor_from_point", Json{{"x", 1}}, "main",
       "invalid args `y` for command `window.monitor_from_point`"},
      {"window.set_background_color", Json{{"color", ""}}, "main", "invalid colour: "},
      {"window.internal_toggle_maximize", Json::object(), "overlay",
       "window overlay is not maximizable"},
      {"window.internal_toggle_maximize", Json::object(), "review", "window not found"},
      {"window.frobnicate", Json::object(), "main",
       "window.frobnicate is not an operation of the window service"},
      {"window.frobnicate", Json::object(), "review", "window not found"},
  };
  for (const Case& c : cases) {
    auto answer = call(*window_service, c.op, c.args, c.caller);
    ASSERT_FALSE(answer.ok()) << c.op;
    // The argument reader's own words follow its prefix.
    EXPECT_EQ(answer.error().substr(0, std::string_view(c.error).size()), c.error) << c.op;
  }
}

TEST_F(WindowServiceTest, TheTitleBarToggleMaximizesAndRestoresTheCallingWindow) {
  ASSERT_TRUE(call(*window_service, "window.internal_toggle_maximize").ok());
  ASSERT_TRUE(call(*window_service, "window.internal_toggle_maximize").ok());
  EXPECT_EQ(windows->calls, (std::vector<std::string>{"maximize main", "unmaximize main"}));
}

TEST_F(WindowServiceTest, WebViewsAreTheWindowsThatHoldOne) {
  EXPECT_EQ(call(*webview_service, "webview.get_all_webviews").value(),
            (Json{{{"label", "main"}, {"window_label", "main"}},
                  {{"label", "overlay"}, {"window_label", "overlay"}}}));
  EXPECT_EQ(call(*webview_service, "webview.webview_size").value(),
            (Json{{"width", 1120}, {"height", 760}}));
  EXPECT_EQ(call(*webview_service, "webview.webview_position", Json{{"label", "overlay"}}).value(),
            (Json{{"x", 3}, {"y", 4}}));
  EXPECT_EQ(call(*webview_service, "webview.webview_size", Json::object(), "bare").error(),
            "webview not found");
  EXPECT_EQ(call(*webview_service, "webview.internal_toggle_devtools").error(), kNoDeveloperTools);
  EXPECT_EQ(call(*webview_service, "webview.reload").error(), "command webview.reload not found");
}

}  // namespace
}  // namespace kestro
