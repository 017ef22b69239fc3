#include "shell/call_dispatch.hpp"

#include <gtest/gtest.h>

#include "app/command_router.hpp"
#include "manifest/manifest.hpp"
#include "shell/fake/fake_app.hpp"
#include "shell/services/core_services.hpp"
#include "shell/services/services.hpp"

namespace kestro {
namespace {

// The real router, the real permission list and the real services behind the bridge's message
// format, against the fake application.
class DispatchTest : public ::testing::Test {
 protected:
  DispatchTest()
      : permissions(permission_list()),
        hub([this](const std::string& label, const std::string& name, const std::string& json) {
          delivered.push_back(label + " " + name + " " + json);
        }),
        dispatcher(permissions, command_router) {
    services.push_back(make_app_info_service("test shell", hub));
    services.push_back(make_event_service(hub));
    services.push_back(make_http_service());
    services.push_back(make_clipboard_service());
    for (auto& s : services) dispatcher.add_service(*s);
  }

  CapturedAnswer send(const std::string& message, const std::string& label = "main",
                      bool own_page = true) {
    CapturedAnswer answer;
    dispatcher.dispatch_message(message, app, CallOrigin{label, own_page}, capture_answer(answer));
    app.run_tasks();
    return answer;
  }

  CapturedAnswer invoke(const std::string& cmd, const Json& args,
                        const std::string& label = "main") {
    return send(dump_json(Json{{"cmd", cmd}, {"args", args}}), label);
  }

  FakeApp app;
  PermissionList permissions;
  std::vector<std::string> delivered;
  EventHub hub;
  CallDispatcher dispatcher;
  std::vector<std::unique_ptr<ShellService>> services;
};

TEST_F(DispatchTest, OwnCommandsPassFromEveryWindow) {
  for (const char* label : {"main", "overlay", "review"}) {
    CapturedAnswer answer = invoke("is_own_window", {{"hwndVal", 0}}, label);
    ASSERT_TRUE(answer.ok()) << label;
    EXPECT_EQ(answer.value(), Json(false));
  }
}

TEST_F(DispatchTest, UnknownNamesGetTheNotFoundError) {
  for (const char* name : {"Is_own_window", "is_own_window ", "launch_rockets", "app.launch"}) {
    CapturedAnswer answer = invoke(name, Json::object());
    ASSERT_EQ(answer.count, 1) << name;
    ASSERT_FALSE(answer.ok()) << name;
    EXPECT_TRUE(answer.error().find("not found") != std::string::npos ||
                answer.error().find("not allowed by ACL") != std::string::npos)
        << name << ": " << answer.error();
  }
  EXPECT_EQ(invoke("launch_rockets", Json::object()).error(), "command launch_rockets not found");
}

TEST_F(DispatchTest, RefusedServiceCallsGetTheAclText) {
  for (const char* op : {"clipboard.read_text", "clipboard.write_text", "process.exit",
                         "window.show", "window.set_position", "global_shortcut.is_registered"}) {
    EXPECT_EQ(invoke(op, Json::object()).error(),
              std::string("Command ") + op + " not allowed by ACL");
  }
}

TEST_F(DispatchTest, RemotePagesReachNothing) {
  CapturedAnswer own = send(R"({"cmd":"is_own_window","args":{"hwndVal":0}})", "main", false);
  EXPECT_EQ(own.error(), "Command is_own_window not allowed by ACL");
  CapturedAnswer service = send(R"({"cmd":"app.version"})", "main", false);
  EXPECT_EQ(service.error(), "Command app.version not allowed by ACL");
}

TEST_F(DispatchTest, AppInformationIsServed) {
  EXPECT_EQ(invoke("app.name", nullptr).value(), Json("Kestro"));
  EXPECT_EQ(invoke("app.version", nullptr, "overlay").value(), Json("0.3.1"));
  EXPECT_EQ(invoke("app.identifier", nullptr).value(), Json("id.kestro.desktop"));
}

TEST_F(DispatchTest, PageHttpClientAdmitsOnlyHttpAndHttps) {
  CapturedAnswer file = invoke("http.fetch", {{"url", "file:///etc/passwd"}});
  EXPECT_EQ(file.error(), "url not allowed on the configured scope: file:///etc/passwd");
  CapturedAnswer ftp = invoke("http.fetch", {{"url", "ftp://example.com/x"}});
  EXPECT_EQ(ftp.error(), "url not allowed on the configured scope: ftp://example.com/x");
  for (const char* url :
       {"https://api.example.com/v1/chat/completions", "http://127.0.0.1:11434/v1/models"}) {
    // Admitted: the request is described and waits to be sent under its id.
    CapturedAnswer answer = invoke("http.fetch", {{"url", url}});
    ASSERT_TRUE(answer.ok()) << url << answer.error();
    EXPECT_TRUE(answer.value().is_number_unsigned()) << url;
  }
}

TEST_F(DispatchTest, BadMessagesAreAnsweredWithAnError) {
  std::string deep =
      R"({"cmd":"is_own_window","args":)" + std::string(5000, '[') + std::string(5000, ']') + "}";
  const std::string messages[] = {
      "",
      "not json",
      "[]",
      R"({"args":{}})",
      R"({"cmd":5})",
      deep,
      std::string(kMaxCallBytes + 1, ' '),
  };
  for (const auto& message : messages) {
    CapturedAnswer answer = send(message);
    ASSERT_EQ(answer.count, 1) << message.substr(0, 40);
    EXPECT_FALSE(answer.ok()) << message.substr(0, 40);
  }
}

TEST_F(DispatchTest, HugeStringArgumentsAreReadNormally) {
  Json args = {{"hwndVal", 0}, {"padding", std::string(4 * 1024 * 1024, 'x')}};
  CapturedAnswer answer = invoke("is_own_window", args);
  EXPECT_EQ(answer.value(), Json(false));
}

TEST_F(DispatchTest, EventsReachListeningPagesOnly) {
  EXPECT_TRUE(invoke("event.listen", {{"event", "review-stream"}}, "review").ok());
  EXPECT_TRUE(
      invoke("event.emit", {{"event", "review-stream"}, {"payload", "so far"}}, "main").ok());
  EXPECT_TRUE(invoke("event.emit", {{"event", "nobody-listens"}}, "main").ok());
  EXPECT_EQ(delivered, std::vector<std::string>{"review review-stream \"so far\""});

  EXPECT_TRUE(invoke("event.unlisten", {{"event", "review-stream"}}, "review").ok());
  EXPECT_TRUE(invoke("event.emit", {{"event", "review-stream"}}, "main").ok());
  EXPECT_EQ(delivered.size(), 1u);
  EXPECT_FALSE(invoke("event.emit", {{"event", "bad name!"}}).ok());
}

// An application-event listener hears its event until its own page removes it; another page
// cannot remove it, and a page keeps hearing an event while one of its listeners is left.
TEST_F(DispatchTest, AppListenersHearTheirEventUntilRemoved) {
  CapturedAnswer first = invoke("app.register_listener", {{"event", "second-instance"}}, "main");
  CapturedAnswer second = invoke("app.register_listener", {{"event", "second-instance"}}, "main");
  ASSERT_TRUE(first.ok() && second.ok());
  ASSERT_NE(first.value(), second.value());
  EXPECT_TRUE(hub.broadcast("second-instance", nullptr));
  EXPECT_EQ(delivered, std::vector<std::string>{"main second-instance null"});

  EXPECT_EQ(invoke("app.remove_listener", {{"id", first.value()}}, "review").error(),
            "listener " + dump_json(first.value()) + " not found");
  EXPECT_TRUE(invoke("app.remove_listener", {{"id", first.value()}}, "main").ok());
  EXPECT_FALSE(invoke("app.remove_listener", {{"id", first.value()}}, "main").ok());
  EXPECT_TRUE(hub.broadcast("second-instance", nullptr));
  EXPECT_EQ(delivered.size(), 2u);  // the second listener still hears it

  EXPECT_TRUE(invoke("app.remove_listener", {{"id", second.value()}}, "main").ok());
  EXPECT_TRUE(hub.broadcast("second-instance", nullptr));
  EXPECT_EQ(delivered.size(), 2u);

  for (const Json& bad : {Json::object(), Json{{"event", "bad name!"}}, Json{{"event", 7}}}) {
    EXPECT_FALSE(invoke("app.register_listener", bad).ok()) << dump_json(bad);
  }
  EXPECT_FALSE(invoke("app.remove_listener", {{"id", "one"}}).ok());
}

// A page that listens to an event with event.listen keeps hearing it when its last application
// listener for that event goes, and the other way round.
TEST_F(DispatchTest, RemovingAnAppListenerKeepsThePagesOwnListening) {
  ASSERT_TRUE(invoke("event.listen", {{"event", "second-instance"}}, "main").ok());
  CapturedAnswer id = invoke("app.register_listener", {{"event", "second-instance"}}, "main");
  ASSERT_TRUE(id.ok());
  ASSERT_TRUE(invoke("app.remove_listener", {{"id", id.value()}}, "main").ok());
  EXPECT_TRUE(hub.broadcast("second-instance", nullptr));
  EXPECT_EQ(delivered, std::vector<std::string>{"main second-instance null"});

  id = invoke("app.register_listener", {{"event", "second-instance"}}, "main");
  ASSERT_TRUE(id.ok());
  ASSERT_TRUE(invoke("event.unlisten", {{"event", "second-instance"}}, "main").ok());
  EXPECT_TRUE(hub.broadcast("second-instance", nullptr));
  EXPECT_EQ(delivered.size(), 2u);
}

// A reloaded page's listeners are gone: their ids no longer remove anything.
TEST_F(DispatchTest, AReloadedPageLosesItsAppListeners) {
  CapturedAnswer id = invoke("app.register_listener", {{"event", "second-instance"}}, "main");
  ASSERT_TRUE(id.ok());
  for (auto& service : services) service->page_replaced("main");
  EXPECT_FALSE(invoke("app.remove_listener", {{"id", id.value()}}, "main").ok());
}

}  // namespace
}  // namespace kestro
