// The update service against a scripted update host: check, download with progress events,
// signature check and install into a real folder. Every refused update leaves the installed
// program as it was and no download folder behind; every transfer is bounded.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "commands/leftover_downloads.hpp"
#include "manifest/manifest.hpp"
#include "shell/fake/fake_app.hpp"
#include "shell/services/http/http_transport.hpp"
#include "shell/services/services.hpp"
#include "update_fixture.hpp"

namespace kestro {
namespace {

namespace fs = std::filesystem;
using testing::MinisignKeys;

class ScriptedHost : public HttpTransport {
 public:
  void start(std::uint64_t id, HttpRequest request, HttpCallbacks callbacks) override {
    requests.push_back(std::move(request));
    running.emplace_back(id, std::move(callbacks));
  }
  void cancel(std::uint64_t id) override {
    cancelled.push_back(id);
    std::erase_if(running, [id](const auto& entry) { return entry.first == id; });
  }
  void resume(std::uint64_t /*id*/) override {}

  // Plays the host's part for the oldest request still open.
  void answer(long status, const std::vector<std::string>& pieces, HttpHeaders headers = {},
              Result<void> end = success()) {
    ASSERT_FALSE(running.empty());
    HttpCallbacks callbacks = std::move(running.front().second);
    running.erase(running.begin());
    callbacks.on_head(HttpResponseHead{status, "", "", std::move(headers)});
    for (const std::string& piece : pieces) callbacks.on_body(piece);
    callbacks.on_end(std::move(end));
  }

  std::vector<HttpRequest> requests;
  std::vector<std::pair<std::uint64_t, HttpCallbacks>> running;
  std::vector<std::uint64_t> cancelled;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class UpdaterServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() /
           ("kestro-updater-test-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "bin");
    fs::create_directories(root / "tmp");
    installed = root / "bin" / "kestro";
    std::ofstream(installed) << "old program";
    app.mutable_context().config.updater =
        Json{{"endpoints", {"https://updates.test/downloads/latest.json"}},
             {"pubkey", base64_encode(keys.public_key_file())}};
    start_service(false);
  }
  void TearDown() override { fs::remove_all(root); }

  void start_service(bool allow_plain_http, std::uint64_t max_package_bytes = 0) {
    UpdaterOptions options;
    options.allow_plain_http = allow_plain_http;
    options.install_path = installed.string();
    options.platform = "linux-x86_64";
    options.download_parent = (root / "tmp").string();
    options.max_package_bytes = max_package_bytes;
    auto owned = std::make_unique<ScriptedHost>();
    host = owned.get();
    service = make_updater_service(std::move(options), std::move(owned));
    ASSERT_TRUE(service->initialise(app));
  }

  // A manifest offering the package as `version`, signed as the release script signs it.
  std::string manifest(const std::string& version, const std::string& signed_package,
                       const std::string& url = "https://updates.test/k.tar.gz") const {
    return manifest_signed(
        version, keys.signature_file(signed_package, true, "Kestro " + version + " linux-x86_64"),
        url);
  }

  static std::string manifest_signed(const std::string& version, const std::string& signature,
                                     const std::string& url = "https://updates.test/k.tar.gz") {
    return Json{
        {"version", version},
        {"notes", "Better voice input"},
        {"pub_date", "2026-12-13T10:00:00Z"},
        {"platforms", {{"linux-x86_64", {{"url", url}, {"signature", base64_encode(signature)}}}}}}
        .dump();
  }

  std::shared_ptr<CapturedAnswer> call(const std::string& op, Json args = Json::object()) {
    auto answer = std::make_shared<CapturedAnswer>();
    PageCall page_call = make_call(app, op, std::move(args), *answer);
    service->call(page_call, UrlScope{});
    return answer;
  }

  // A check answered with this manifest text.
  std::shared_ptr<CapturedAnswer> check(const std::string& manifest_text) {
    auto answer = call("updater.check");
    host->answer(200, {manifest_text});
    EXPECT_EQ(answer->count, 1);
    return answer;
  }

  std::vector<std::string> download_events() const {
    std::vector<std::string> seen;
    for (const SentEvent& event : app.events()) {
      if (event.name != "main:update-download") continue;
      std::string line = event.payload["event"].get<std::string>();
      const Json& data = event.payload["data"];
      if (data.is_object() && data.contains("contentLength"))
        line += " " + data["contentLength"].dump();
      if (data.is_object() && data.contains("chunkLength"))
        line += " " + data["chunkLength"].dump();
      seen.push_back(line);
    }
    return seen;
  }

  bool download_folders_left() const { return !fs::is_empty(root / "tmp"); }

  MinisignKeys keys = MinisignKeys::generate();
  FakeApp app;
  fs::path root;
  fs::path installed;
  ScriptedHost* host = nullptr;
  std::unique_ptr<ShellService> service;
  const std::string new_program = std::string(3000, 'N');
  const std::string package = testing::package_of(new_program);
};

TEST_F(UpdaterServiceTest, FindsANewerVersionDownloadsWithProgressAndReplacesTheProgram) {
  auto found = check(manifest("0.4.0", package));
  ASSERT_TRUE(found->ok()) << found->error();
  EXPECT_EQ(found->value()["version"], "0.4.0");
  EXPECT_EQ(found->value()["currentVersion"], "0.3.1");
  EXPECT_EQ(found->value()["body"], "Better voice input");
  EXPECT_EQ(found->value()["installable"], true);
  EXPECT_EQ(host->requests[0].url, "https://updates.test/downloads/latest.json");
  EXPECT_TRUE(host->requests[0].https_only);
  // Every transfer is bounded in time and size: the manifest small, the package larger.
  EXPECT_EQ(host->requests[0].deadline_seconds, 60);
  EXPECT_EQ(host->requests[0].max_body_bytes, 256u * 1024u);
  const auto rid = found->value()["rid"].get<std::uint64_t>();

  auto installing = call("updater.download_and_install", {{"rid", rid}});
  // The folder exists while the download runs, named as the start-up clean-up expects.
  ASSERT_TRUE(download_folders_left());
  const std::string folder = fs::directory_iterator(root / "tmp")->path().filename().string();
  EXPECT_EQ(folder.rfind("Kestro-0.4.0-updater-", 0), 0u) << folder;
  EXPECT_TRUE(is_leftover_download_name("Kestro", folder));  // what the start-up clean-up removes

  // Small pieces are reported together; the lengths add up to the package.
  const std::size_t half = package.size() / 2;
  EXPECT_EQ(host->requests[1].deadline_seconds, 30 * 60);
  EXPECT_EQ(host->requests[1].max_body_bytes, 256u << 20);
  host->answer(200, {package.substr(0, half), package.substr(half)},
               {{"Content-Length", std::to_string(package.size())}});
  EXPECT_EQ(app.run_tasks(), 1);
  ASSERT_TRUE(installing->ok()) << installing->error();
  EXPECT_EQ(download_events(),
            (std::vector<std::string>{"Started " + std::to_string(package.size()),
                                      "Progress " + std::to_string(package.size()), "Finished"}));
  EXPECT_EQ(read_file(installed), new_program);
  struct stat info {};
  ASSERT_EQ(stat(installed.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  EXPECT_FALSE(download_folders_left());
  EXPECT_EQ(std::distance(fs::directory_iterator(root / "bin"), {}), 1);  // nothing left beside it
}

// What a packager's build carries, made from its CMake options: the host and the key line.
TEST_F(UpdaterServiceTest, APackagersAddressAndKeyFindAndInstallAnUpdate) {
  const std::string key_file = keys.public_key_file();
  const std::string key_line = key_file.substr(key_file.find('\n') + 1, 56);
  app.mutable_context().config.updater = updater_settings_for("updates.example.org:8443", key_line);
  start_service(false);
  EXPECT_EQ(call("updater.availability")->value(),
            (Json{{"configured", true}, {"installable", true}}));
  auto found = check(manifest("0.4.0", package));
  ASSERT_TRUE(found->ok()) << found->error();
  EXPECT_EQ(host->requests[0].url, "https://updates.example.org:8443/downloads/latest.json");
  auto installing = call("updater.download_and_install", {{"rid", found->value()["rid"]}});
  host->answer(200, {package});
  app.run_tasks();
  ASSERT_TRUE(installing->ok()) << installing->error();
  EXPECT_EQ(read_file(installed), new_program);
}

TEST_F(UpdaterServiceTest, LargePackagesReportProgressInSteps) {
  // Random bytes, so that the package stays as large as the program.
  std::mt19937 random(7);
  std::string big_program(1536u * 1024u, '\0');
  for (char& c : big_program) c = static_cast<char>(random() & 0xFF);
  const std::string big = testing::package_of(big_program);
  auto found = check(manifest("0.4.0", big));
  auto installing = call("updater.download_and_install", {{"rid", found->value()["rid"]}});
  std::vector<std::string> pieces;
  for (std::size_t at = 0; at < big.size(); at += 16 * 1024)
    pieces.push_back(big.substr(at, 16 * 1024));
  host->answer(200, pieces);
  app.run_tasks();
  ASSERT_TRUE(installing->ok()) << installing->error();
  std::size_t reported = 0;
  std::size_t progress_events = 0;
  for (const SentEvent& event : app.events()) {
    if (event.payload.value("event", "") != "Progress") continue;
    ++progress_events;
    reported += event.payload["data"]["chunkLength"].get<std::size_t>();
  }
  EXPECT_EQ(reported, big.size());
  EXPECT_LE(progress_events, big.size() / (256 * 1024) + 1);
  EXPECT_LT(progress_events, pieces.size());
}

TEST_F(UpdaterServiceTest, AnUnknownSizeStartsWithoutALengthAndStillInstalls) {
  auto found = check(manifest("0.4.0", package));
  auto installing = call("updater.download_and_install", {{"rid", found->value()["rid"]}});
  host->answer(200, {package});
  app.run_tasks();
  ASSERT_TRUE(installing->ok()) << installing->error();
  EXPECT_EQ(download_events().front(), "Started null");
  EXPECT_EQ(read_file(installed), new_program);
}

TEST_F(UpdaterServiceTest, NoNewerVersionAnswersNothing) {
  for (const char* version : {"0.3.1", "0.3.0", "0.3.1-rc.1", "0.2.9"}) {
    auto found = check(manifest(version, package));
    ASSERT_TRUE(found->ok()) << version << ": " << found->error();
    EXPECT_TRUE(found->value().is_null()) << version;
  }
}

TEST_F(UpdaterServiceTest, BadChecksFailWithAClearMessage) {
  MinisignKeys other = MinisignKeys::generate();
  std::string edited = keys.signature_file(package, true, "Kestro 0.4.0 linux-x86_64");
  edited.replace(edited.find("Kestro 0.4.0"), 12, "Kestro 0.4.1");
  const struct {
    const char* what;
    long status;
    std::string body;
    Result<void> end;
    const char* error;
  } cases[] = {
      {"not JSON", 200, "<html>", success(), "the update manifest is not JSON"},
      {"no platform", 200, R"({"version":"0.4.0","platforms":{"darwin-aarch64":{}}})", success(),
       "offers nothing for linux-x86_64"},
      {"server error", 503, "busy", success(), "the update server answered 503"},
      {"silent server", 0, "", make_error("Operation too slow"),
       "the update manifest could not be fetched: Operation too slow"},
      // An older release's signed package, announced as the newest version, is never offered.
      {"rollback", 200,
       manifest_signed("99.0.0", keys.signature_file(package, true, "Kestro 0.0.1 linux-aarch64")),
       success(),
       "the update on offer is signed as \"Kestro 0.0.1 linux-aarch64\", not as \"Kestro 99.0.0 "
       "linux-x86_64\""},
      {"another platform's release", 200,
       manifest_signed("0.4.0", keys.signature_file(package, true, "Kestro 0.4.0 linux-aarch64")),
       success(), "not as \"Kestro 0.4.0 linux-x86_64\""},
      {"a comment of minisign's own", 200, manifest_signed("0.4.0", keys.signature_file(package)),
       success(), "is signed as \"timestamp:1765000000\tfile:kestro.tar.gz\""},
      {"another key", 200,
       manifest_signed("0.4.0", other.signature_file(package, true, "Kestro 0.4.0 linux-x86_64")),
       success(), "signed with another key"},
      {"edited trusted comment", 200, manifest_signed("0.4.1", edited), success(),
       "trusted comment has been changed"},
  };
  for (const auto& c : cases) {
    auto found = call("updater.check");
    host->answer(c.status, {c.body}, {}, c.end);
    ASSERT_FALSE(found->ok()) << c.what;
    EXPECT_NE(found->error().find(c.error), std::string::npos) << c.what << ": " << found->error();
    // Said once: the page puts its own "Update check failed: " before it.
    EXPECT_EQ(found->error().find("check failed"), std::string::npos) << found->error();
  }
}

// A build made without an update address and key never reaches out: the pages learn that it is
// updated from where it was installed.
TEST_F(UpdaterServiceTest, ABuildWithoutAnAddressAndKeyNeverChecks) {
  for (const Json& settings :
       {Json::object(), updater_settings_for("", ""),
        Json{{"endpoints", {"https://updates.test/downloads/latest.json"}}}}) {
    SCOPED_TRACE(settings.dump());
    app.mutable_context().config.updater = settings;
    start_service(false);
    auto availability = call("updater.availability");
    ASSERT_TRUE(availability->ok()) << availability->error();
    EXPECT_EQ(availability->value(), (Json{{"configured", false}, {"installable", false}}));
    auto refused = call("updater.check");
    ASSERT_FALSE(refused->ok());
    EXPECT_EQ(
        refused->error(),
        "this build of Kestro has no update address: it is updated from where it was installed");
    EXPECT_TRUE(host->requests.empty());
  }
}

// A program this user may not replace (a system-wide install) is found and shown, but not
// installed: its package manager updates it.
TEST_F(UpdaterServiceTest, AProgramThisUserCannotReplaceIsLeftToItsPackageManager) {
  EXPECT_EQ(call("updater.availability")->value(),
            (Json{{"configured", true}, {"installable", true}}));

  // A folder that is not there takes no new file, whoever the user is (root included).
  installed = root / "gone" / "kestro";
  start_service(false);
  EXPECT_EQ(call("updater.availability")->value(),
            (Json{{"configured", true}, {"installable", false}}));
  auto found = check(manifest("0.4.0", package));
  ASSERT_TRUE(found->ok()) << found->error();
  EXPECT_EQ(found->value()["installable"], false);
  auto installing = call("updater.download_and_install", {{"rid", found->value()["rid"]}});
  ASSERT_FALSE(installing->ok());
  EXPECT_NE(installing->error().find("the package manager that installed it updates it"),
            std::string::npos)
      << installing->error();
  EXPECT_EQ(host->requests.size(), 1u) << "nothing is downloaded";
  EXPECT_FALSE(download_folders_left());
}

// The package goes to disk as it arrives and stops at its limit: a host that never stops sending
// fills neither the memory nor the disk.
TEST_F(UpdaterServiceTest, APackageLargerThanItsLimitIsRefusedAtTheLimit) {
  constexpr std::uint64_t kLimit = 64 * 1024;
  start_service(false, kLimit);
  const std::string piece(16 * 1024, 'x');
  const struct {
    const char* what;
    HttpHeaders headers;
    std::size_t pieces;
    const char* error;
  } cases[] = {
      {"no length announced", {}, 100, "the update package is larger than 65536 bytes"},
      {"a length over the limit announced",
       {{"Content-Length", "1000000000"}},
       100,
       "the update package is larger than 65536 bytes"},
      {"more than its announced length",
       {{"Content-Length", std::to_string(2 * piece.size())}},
       3,
       "the update server sent more than it announced"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto found = check(manifest("0.4.0", package));
    auto installing = call("updater.download_and_install", {{"rid", found->value()["rid"]}});
    ASSERT_EQ(host->requests.back().max_body_bytes, kLimit);
    ASSERT_FALSE(host->running.empty());
    HttpCallbacks callbacks = std::move(host->running.front().second);
    host->running.clear();
    callbacks.on_head(HttpResponseHead{200, "", "", c.headers});
    std::uintmax_t largest = 0;
    for (std::size_t i = 0; i < c.pieces; ++i) {
      callbacks.on_body(piece);
      for (const auto& entry : fs::recursive_directory_iterator(root / "tmp")) {
        if (entry.is_regular_file()) largest = std::max(largest, entry.file_size());
      }
    }
    callbacks.on_end(success());
    app.run_tasks();
    ASSERT_FALSE(installing->ok());
    EXPECT_NE(installing->error().find(c.error), std::string::npos) << installing->error();
    EXPECT_LE(largest, kLimit);
    EXPECT_EQ(read_file(installed), "old program");
    EXPECT_FALSE(download_folders_left());
  }
}

// Each bad update is found, then refused at download or install with the program untouched.
TEST_F(UpdaterServiceTest, BadPackagesLeaveTheInstalledProgramUntouched) {
  std::string tampered = package;
  tampered[tampered.size() - 20] ^= 0x20;

  struct Case {
    const char* what;
    std::string manifest_text;
    std::string served;
    HttpHeaders headers;
    Result<void> end;
    long status;
    const char* error;
  };
  const Case cases[] = {
      {"tampered package",
       manifest("0.4.0", package),
       tampered,
       {},
       success(),
       200,
       "does not match"},
      {"truncated download",
       manifest("0.4.0", package),
       package.substr(0, 100),
       {{"content-length", std::to_string(package.size())}},
       success(),
       200,
       "cut short"},
      {"server stops mid-download",
       manifest("0.4.0", package),
       package.substr(0, 100),
       {},
       make_error("Connection reset by peer"),
       200,
       "the update package could not be fetched: Connection reset"},
      {"deadline",
       manifest("0.4.0", package),
       package.substr(0, 100),
       {},
       make_error("no complete answer within 1800 s"),
       200,
       "no complete answer within 1800 s"},

      {"package not found",
       manifest("0.4.0", package),
       "gone",
       {},
       success(),
       404,
       "the update server answered 404"},
      {"plain http package",
       manifest("0.4.0", package, "http://updates.test/k.tar.gz"),
       "",
       {},
       success(),
       0,
       "must be an HTTPS URL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto found = check(c.manifest_text);
    ASSERT_TRUE(found->ok()) << found->error();
    auto installing = call("updater.download_and_install", {{"rid", found->value()["rid"]}});
    if (c.status != 0) {
      host->answer(c.status, {c.served}, c.headers, c.end);
      app.run_tasks();
    }
    ASSERT_EQ(installing->count, 1);
    ASSERT_FALSE(installing->ok());
    EXPECT_NE(installing->error().find(c.error), std::string::npos) << installing->error();
    EXPECT_EQ(read_file(installed), "old program");
    EXPECT_FALSE(download_folders_left());
  }
}

TEST_F(UpdaterServiceTest, ATestBuildMayUsePlainHttpAReleaseBuildMayNot) {
  app.mutable_context().config.updater["endpoints"] = {"http://127.0.0.1:9/latest.json"};
  start_service(false);
  auto refused = call("updater.check");
  ASSERT_FALSE(refused->ok());
  EXPECT_NE(refused->error().find("must be an HTTPS URL"), std::string::npos);
  EXPECT_TRUE(host->requests.empty());

  start_service(true);
  auto found = check(manifest("0.4.0", package, "http://127.0.0.1:9/k.tar.gz"));
  ASSERT_TRUE(found->ok()) << found->error();
  EXPECT_FALSE(host->requests[0].https_only);
}

TEST_F(UpdaterServiceTest, DownloadThenInstallAndHandlesBelongToTheirWindow) {
  auto found = check(manifest("0.4.0", package));
  const auto rid = found->value()["rid"].get<std::uint64_t>();

  auto elsewhere = std::make_shared<CapturedAnswer>();
  PageCall foreign = make_call(app, "updater.download", {{"rid", rid}}, *elsewhere, "overlay");
  service->call(foreign, UrlScope{});
  ASSERT_FALSE(elsewhere->ok());
  EXPECT_NE(elsewhere->error().find("is invalid"), std::string::npos);

  auto early = call("updater.install", {{"rid", rid}});
  ASSERT_FALSE(early->ok());
  EXPECT_EQ(early->error(), "the update has not been downloaded");

  auto downloaded = call("updater.download", {{"rid", rid}});
  host->answer(200, {package});
  app.run_tasks();
  ASSERT_TRUE(downloaded->ok()) << downloaded->error();
  EXPECT_EQ(read_file(installed), "old program");  // downloading alone installs nothing
  EXPECT_TRUE(download_folders_left()) << "the verified package waits on disk for the install";

  EXPECT_TRUE(call("updater.install", {{"rid", rid}})->ok());
  EXPECT_EQ(read_file(installed), new_program);
  EXPECT_FALSE(download_folders_left());
  EXPECT_EQ(call("updater.install", {{"rid", rid}})->error(), "the update has not been downloaded");
}

TEST_F(UpdaterServiceTest, ReleasingAHandleStopsItsDownloadAndRemovesTheFolder) {
  auto found = check(manifest("0.4.0", package));
  const auto rid = found->value()["rid"].get<std::uint64_t>();
  auto installing = call("updater.download_and_install", {{"rid", rid}});
  ASSERT_TRUE(download_folders_left());

  auto* holder = dynamic_cast<ResourceHolder*>(service.get());
  ASSERT_NE(holder, nullptr);
  EXPECT_FALSE(holder->release_resource(rid, "overlay"));
  EXPECT_TRUE(holder->release_resource(rid, "main"));
  EXPECT_EQ(host->cancelled.size(), 1u);
  ASSERT_FALSE(installing->ok());
  EXPECT_FALSE(download_folders_left());
  EXPECT_EQ(read_file(installed), "old program");
  EXPECT_FALSE(holder->release_resource(rid, "main"));

  // A page that loads again loses what it had found and stops what it had started.
  auto again = check(manifest("0.4.0", package));
  const auto second = again->value()["rid"].get<std::uint64_t>();
  auto running = call("updater.download", {{"rid", second}});
  service->page_replaced("main");
  ASSERT_FALSE(running->ok());
  EXPECT_FALSE(download_folders_left());
  EXPECT_NE(call("updater.download", {{"rid", second}})->error().find("is invalid"),
            std::string::npos);

  // A package downloaded and kept for its install goes with its handle.
  auto third = check(manifest("0.4.0", package));
  const auto kept = third->value()["rid"].get<std::uint64_t>();
  auto downloaded = call("updater.download", {{"rid", kept}});
  host->answer(200, {package});
  app.run_tasks();
  ASSERT_TRUE(downloaded->ok()) << downloaded->error();
  ASSERT_TRUE(download_folders_left());
  EXPECT_TRUE(holder->release_resource(kept, "main"));
  EXPECT_FALSE(download_folders_left());
}

}  // namespace
}  // namespace kestro
