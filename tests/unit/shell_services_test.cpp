// The link opener, log-in launch, process and resources services behind the real permission
// list, as a page reaches them.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "manifest/manifest.hpp"
#include "shell/call_dispatch.hpp"
#include "shell/fake/fake_app.hpp"
#include "shell/services/autostart_entry.hpp"
#include "shell/services/http/http_transport.hpp"
#include "shell/services/services.hpp"

namespace kestro {
namespace {

namespace fs = std::filesystem;

class NoNetwork : public HttpTransport {
 public:
  void start(std::uint64_t, HttpRequest, HttpCallbacks) override {}
  void cancel(std::uint64_t id) override { cancelled.push_back(id); }
  void resume(std::uint64_t) override {}
  std::vector<std::uint64_t> cancelled;
};

class ShellServicesTest : public ::testing::Test {
 protected:
  ShellServicesTest() : permissions(permission_list()), dispatcher(permissions, nullptr) {
    config_dir = fs::temp_directory_path() /
                 ("kestro-services-test-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(config_dir);
    auto network = std::make_unique<NoNetwork>();
    transport = network.get();
    services.push_back(
        make_opener_service([this](const std::vector<std::string>& argv) -> Result<void> {
          launched.push_back(argv);
          if (launch_failure) return make_error(*launch_failure);
          return success();
        }));
    services.push_back(make_process_service(relaunch));
    services.push_back(make_autostart_service(
        AutostartPlace{config_dir.string(), "/opt/My Apps/kestro"}, {"--autostart"}));
    services.push_back(make_http_service(std::move(network)));
    services.push_back(make_clipboard_service([](std::string_view) { return success(); }));
    services.push_back(make_resources_service([this] {
      std::vector<ResourceHolder*> holders;
      for (auto& s : services) {
        if (auto* holder = dynamic_cast<ResourceHolder*>(s.get())) holders.push_back(holder);
      }
      return holders;
    }));
    for (auto& s : services) {
      EXPECT_TRUE(s->initialise(app));
      dispatcher.add_service(*s);
    }
  }
  ~ShellServicesTest() override { fs::remove_all(config_dir); }

  CapturedAnswer invoke(const std::string& cmd, const Json& args,
                        const std::string& label = "main") {
    CapturedAnswer answer;
    dispatcher.dispatch_message(dump_json(Json{{"cmd", cmd}, {"args", args}}), app,
                                CallOrigin{label, true}, capture_answer(answer));
    return answer;
  }

  FakeApp app;
  PermissionList permissions;
  CallDispatcher dispatcher;
  fs::path config_dir;
  NoNetwork* transport = nullptr;
  std::shared_ptr<RelaunchRequest> relaunch = std::make_shared<RelaunchRequest>();
  std::vector<std::vector<std::string>> launched;
  std::optional<std::string> launch_failure;
  std::vector<std::unique_ptr<ShellService>> services;
};

TEST_F(ShellServicesTest, TheOpenerHandsOnlyAdmittedLinksToTheDefaultHandler) {
  for (const char* url :
       {"https://example.com/a?b=c", "http://localhost:11434/", "mailto:a@b.c", "tel:+621234"}) {
    CapturedAnswer answer = invoke("opener.open_url", {{"url", url}});
    ASSERT_TRUE(answer.ok()) << url << ": " << answer.error();
    EXPECT_EQ(launched.back(), (std::vector<std::string>{"xdg-open", url}));
  }
  launched.clear();
  const struct {
    Json args;
    const char* error;
  } refused[] = {
      {{{"url", "file:///etc/passwd"}},
       "url not allowed on the configured scope: file:///etc/passwd"},
      {{{"url", "javascript:alert(1)"}}, "url not allowed on the configured scope"},
      {{{"url", "/usr/bin/xterm"}}, "url not allowed on the configured scope"},
      {{{"url", "https://a.b/ x"}}, "url not allowed on the configured scope"},
      {{{"url", "https://example.com/"}, {"with", "xterm"}},
       "opening with a named program is not allowed"},
      {{{"url", 5}}, "`url`"},
  };
  for (const auto& c : refused) {
    CapturedAnswer answer = invoke("opener.open_url", c.args);
    ASSERT_FALSE(answer.ok()) << c.args.dump();
    EXPECT_NE(answer.error().find(c.error), std::string::npos) << answer.error();
  }
  CapturedAnswer reveal = invoke("opener.reveal_item_in_dir", {{"path", "/home/user/.ssh/id_rsa"}});
  ASSERT_FALSE(reveal.ok());
  EXPECT_NE(reveal.error().find("path not allowed on the configured scope"), std::string::npos);
  EXPECT_TRUE(launched.empty());

  launch_failure = "cannot start xdg-open: No such file or directory";
  CapturedAnswer failed = invoke("opener.open_url", {{"url", "https://example.com/"}});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), *launch_failure);
}

TEST(AutostartEntryTest, ExecArgumentsAreQuotedSoNothingBecomesAFieldCodeOrAnotherWord) {
  const struct {
    const char* argument;
    const char* written;
  } cases[] = {
      {"/usr/bin/kestro", "/usr/bin/kestro"},
      {"--autostart", "--autostart"},
      {"/opt/My Apps/kestro", "\"/opt/My Apps/kestro\""},
      {"/opt/a\"b$c`d\\e", "\"/opt/a\\\"b\\$c\\`d\\\\e\""},
      {"/opt/100%/kestro", "/opt/100%%/kestro"},
      {"/opt/x;rm -rf ~/kestro", "\"/opt/x;rm -rf ~/kestro\""},
      {"", "\"\""},
  };
  for (const auto& c : cases) {
    auto written = desktop_exec_argument(c.argument);
    ASSERT_TRUE(written) << c.argument;
    EXPECT_EQ(written.value(), c.written) << c.argument;
  }
  EXPECT_FALSE(desktop_exec_argument("/opt/a\nExec=evil"));
  // Backslashes are escaped once more for the desktop entry string.
  EXPECT_EQ(desktop_exec_line({"/opt/a\\b", "--autostart"}).value(),
            "\"/opt/a\\\\\\\\b\" --autostart");
}

TEST_F(ShellServicesTest, LogInLaunchWritesAndRemovesTheAutostartEntry) {
  const fs::path entry = config_dir / "autostart" / "Kestro.desktop";
  EXPECT_EQ(invoke("autostart.is_enabled", Json::object()).value(), Json(false));
  EXPECT_TRUE(invoke("autostart.disable", Json::object()).ok());  // nothing to remove is fine

  ASSERT_TRUE(invoke("autostart.enable", Json::object()).ok());
  ASSERT_TRUE(invoke("autostart.enable", Json::object()).ok());  // again: replaced whole
  EXPECT_EQ(invoke("autostart.is_enabled", Json::object()).value(), Json(true));
  std::ifstream in(entry);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("[Desktop Entry]\nType=Application\nName=Kestro\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\nExec=\"/opt/My Apps/kestro\" --autostart\n"), std::string::npos) << text;
  EXPECT_EQ(std::distance(fs::directory_iterator(config_dir / "autostart"), {}),
            1);  // no temp left

  ASSERT_TRUE(invoke("autostart.disable", Json::object()).ok());
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_EQ(invoke("autostart.is_enabled", Json::object()).value(), Json(false));
}

TEST_F(ShellServicesTest, RestartEndsTheLoopAndAsksForARelaunchWhileExitIsRefusedToPages) {
  CapturedAnswer refused = invoke("process.exit", {{"code", 3}});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Command process.exit not allowed by ACL");
  EXPECT_FALSE(app.exit_code());

  ASSERT_TRUE(invoke("process.restart", Json::object()).ok());
  EXPECT_EQ(app.exit_code(), 0);
  EXPECT_TRUE(relaunch->wanted);
}

TEST_F(ShellServicesTest, ResourcesCloseReleasesTheCallersOwnHandleOnly) {
  CapturedAnswer created = invoke("http.fetch", {{"url", "https://example.com/"}});
  ASSERT_TRUE(created.ok()) << created.error();
  const auto rid = created.value().get<std::uint64_t>();
  CapturedAnswer sent = invoke("http.fetch_send", {{"rid", rid}});
  EXPECT_EQ(sent.count, 0);  // waiting for the network

  CapturedAnswer foreign = invoke("resources.close", {{"rid", rid}}, "overlay");
  ASSERT_FALSE(foreign.ok());
  EXPECT_EQ(foreign.error(), "resource id " + std::to_string(rid) + " is invalid");

  ASSERT_TRUE(invoke("resources.close", {{"rid", rid}}).ok());
  EXPECT_EQ(transport->cancelled, std::vector<std::uint64_t>{rid});
  EXPECT_EQ(invoke("http.fetch_send", {{"rid", rid}}).error(),
            "unknown request id " + std::to_string(rid));
  EXPECT_FALSE(invoke("resources.close", {{"rid", rid}}).ok());
}

TEST_F(ShellServicesTest, TheClipboardServiceStaysClosedToPages) {
  for (const char* op : {"clipboard.read_text", "clipboard.write_text", "clipboard.clear"}) {
    CapturedAnswer answer = invoke(op, {{"text", "x"}});
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), std::string("Command ") + op + " not allowed by ACL");
  }
}

}  // namespace
}  // namespace kestro
