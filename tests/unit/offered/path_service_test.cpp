// The pages' path service: path texts worked on as text, well-known directories from the XDG
// variables and user-dirs.dirs, and the operations as a page reaches them.

#include <gtest/gtest.h>

#include <map>

#include "manifest/manifest.hpp"
#include "shell/call_dispatch.hpp"
#include "shell/fake/fake_app.hpp"
#include "shell/services/offered/offered_services.hpp"
#include "shell/services/offered/path_text.hpp"

namespace kestro {
namespace {

struct TextCase {
  std::string path;
  std::string normalized;
  std::string dirname;
  std::string basename;
  std::string extension;
};

TEST(PathText, WorksOnTheTextAlone) {
  const std::vector<TextCase> cases{
      {"", ".", ".", "", ""},
      {"/", "/", "/", "", ""},
      {"//", "/", "/", "", ""},
      {".", ".", ".", ".", ""},
      {"..", "..", ".", "..", ""},
      {"a/b/../c", "a/c", "a/b/..", "c", ""},
      {"/a/b/", "/a/b", "/a", "b", ""},
      {"/a//b///", "/a/b", "/a", "b", ""},
      {"/../x", "/x", "/..", "x", ""},
      {"../../a/./b", "../../a/b", "../../a/.", "b", ""},
      {"a/..", ".", "a", "..", ""},
      {"a/../..", "..", "a/..", "..", ""},
      {"/home/ü/Документы/file.tar.gz", "/home/ü/Документы/file.tar.gz", "/home/ü/Документы",
       "file.tar.gz", "gz"},
      {"/home/me/.profile", "/home/me/.profile", "/home/me", ".profile", ""},
      {"notes.", "notes.", ".", "notes.", ""},
      {"photo.JPEG/", "photo.JPEG", ".", "photo.JPEG", "JPEG"},
      {"/a", "/a", "/", "a", ""},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE("path \"" + c.path + "\"");
    EXPECT_EQ(normalize_path(c.path), c.normalized);
    EXPECT_EQ(path_dirname(c.path), c.dirname);
    EXPECT_EQ(path_basename(c.path), c.basename);
    EXPECT_EQ(path_extension(c.path), c.extension);
    EXPECT_EQ(path_is_absolute(c.path), !c.path.empty() && c.path[0] == '/');
  }
}

TEST(PathText, BasenameCutsASuffixOnlyFromALongerName) {
  EXPECT_EQ(path_basename("/a/report.pdf", ".pdf"), "report");
  EXPECT_EQ(path_basename("/a/.pdf", ".pdf"), ".pdf");
  EXPECT_EQ(path_basename("/a/report.pdf", ".txt"), "report.pdf");
}

TEST(PathText, JoinAndResolve) {
  using Parts = std::vector<std::string>;
  EXPECT_EQ(join_paths(Parts{}), ".");
  EXPECT_EQ(join_paths(Parts{"", ""}), ".");
  EXPECT_EQ(join_paths(Parts{"a/", "/b", "../c"}), "a/c");
  EXPECT_EQ(join_paths(Parts{"/", "..", "etc"}), "/etc");
  EXPECT_EQ(join_paths(Parts{"..", "x"}), "../x");

  EXPECT_EQ(resolve_paths("/work", Parts{}), "/work");
  EXPECT_EQ(resolve_paths("/work", Parts{"a", "../b"}), "/work/b");
  EXPECT_EQ(resolve_paths("/work", Parts{"a", "/etc/", "x", ""}), "/etc/x");
  EXPECT_EQ(resolve_paths("/", Parts{"../../.."}), "/");
}

DirectoryEnvironment environment(std::map<std::string, std::string> variables,
                                 std::string user_dirs = "") {
  DirectoryEnvironment env;
  env.home = "/home/me";
  env.variable = [variables](std::string_view name) -> std::optional<std::string> {
    auto it = variables.find(std::string(name));
    if (it == variables.end()) return std::nullopt;
    return it->second;
  };
  env.user_dirs_file = std::move(user_dirs);
  env.identifier = "id.kestro.desktop";
  env.resource_dir = "/opt/kestro";
  return env;
}

TEST(KnownDirectories, FollowTheVariablesOrTheirDefaults) {
  const auto bare = environment({});
  const auto set = environment({{"XDG_CONFIG_HOME", "/cfg/"},
                                {"XDG_DATA_HOME", "/d"},
                                {"XDG_CACHE_HOME", "relative/ignored"},
                                {"XDG_RUNTIME_DIR", "/run/user/1000"},
                                {"TMPDIR", "/var/tmp"}});
  struct Case {
    std::string name;
    const DirectoryEnvironment& env;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"home", bare, "/home/me"},
      {"config", bare, "/home/me/.config"},
      {"config", set, "/cfg"},
      {"data", bare, "/home/me/.local/share"},
      {"local_data", set, "/d"},
      {"cache", set, "/home/me/.cache"},
      {"state", bare, "/home/me/.local/state"},
      {"executable", bare, "/home/me/.local/bin"},
      {"font", set, "/d/fonts"},
      {"temp", bare, "/tmp"},
      {"temp", set, "/var/tmp"},
      {"runtime", set, "/run/user/1000"},
      {"resource", bare, "/opt/kestro"},
      {"app_config", set, "/cfg/id.kestro.desktop"},
      {"app_data", bare, "/home/me/.local/share/id.kestro.desktop"},
      {"app_cache", bare, "/home/me/.cache/id.kestro.desktop"},
      {"app_log", bare, "/home/me/.local/state/id.kestro.desktop/logs"},
      {"desktop", bare, "/home/me/Desktop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto found = known_directory(c.name, c.env);
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(found.value(), c.expected);
  }
}

TEST(KnownDirectories, UserDirsComeFromUserDirsDirs) {
  const auto env = environment({}, R"(# written by xdg-user-dirs-update
XDG_DESKTOP_DIR="$HOME/Schreibtisch"
XDG_DOWNLOAD_DIR="$HOME/Téléchargements/"
  XDG_MUSIC_DIR="/srv/music"
XDG_VIDEOS_DIR="$HOMEVIDEOS"
#XDG_PICTURES_DIR="$HOME/Pictures"
XDG_DOCUMENTS_DIR=$HOME/unquoted
)");
  EXPECT_EQ(known_directory("desktop", env).value(), "/home/me/Schreibtisch");
  EXPECT_EQ(known_directory("download", env).value(), "/home/me/Téléchargements");
  EXPECT_EQ(known_directory("audio", env).value(), "/srv/music");
  for (const char* unset : {"video", "picture", "document", "template", "public"}) {
    SCOPED_TRACE(unset);
    auto found = known_directory(unset, env);
    ASSERT_FALSE(found);
    EXPECT_NE(
        found.error().find("the " + std::string(unset) + " directory is not set for this user"),
        std::string::npos)
        << found.error();
  }
}

TEST(KnownDirectories, MissingOnesAnswerWhy) {
  const auto env = environment({});
  EXPECT_EQ(known_directory("runtime", env).error(),
            "the runtime directory is not set for this session (XDG_RUNTIME_DIR)");
  EXPECT_EQ(known_directory("library", env).error(),
            "the library directory does not exist on Linux");
  EXPECT_EQ(known_directory("Config", env).error(), "unknown directory: Config");
  EXPECT_EQ(known_directory("", env).error(), "unknown directory: ");
}

class PathServiceTest : public ::testing::Test {
 protected:
  PathServiceTest() : permissions(permission_list()), dispatcher(permissions, nullptr) {
    service = make_path_service([this](std::string identifier) {
      asked_identifier = identifier;
      return environment({{"XDG_CONFIG_HOME", "/cfg"}});
    });
    dispatcher.add_service(*service);
  }

  CapturedAnswer invoke(const std::string& cmd, const Json& args) {
    CapturedAnswer answer;
    dispatcher.dispatch_message(dump_json(Json{{"cmd", cmd}, {"args", args}}), app,
                                CallOrigin{"overlay", true}, capture_answer(answer));
    return answer;
  }

  FakeApp app;
  PermissionList permissions;
  CallDispatcher dispatcher;
  std::unique_ptr<ShellService> service;
  std::string asked_identifier;
};

TEST_F(PathServiceTest, EveryOperationAnswersThroughTheBridge) {
  struct Case {
    std::string op;
    Json args;
    Json expected;
  };
  const std::vector<Case> cases{
      {"path.resolve_directory", {{"directory", "app_config"}}, "/cfg/id.kestro.desktop"},
      {"path.resolve_directory", {{"directory", "config"}, {"path", "a/../b.json"}}, "/cfg/b.json"},
      {"path.resolve", {{"paths", {"/x", "y"}}}, "/x/y"},
      {"path.normalize", {{"path", "a//b/./"}}, "a/b"},
      {"path.join", {{"paths", Json::array()}}, "."},
      {"path.join", {{"paths", {"a", "b"}}}, "a/b"},
      {"path.dirname", {{"path", "/a/b"}}, "/a"},
      {"path.extname", {{"path", "x.png"}}, "png"},
      {"path.basename", {{"path", "/a/x.png"}, {"ext", ".png"}}, "x"},
      {"path.basename", {{"path", "/a/x.png"}}, "x.png"},
      {"path.is_absolute", {{"path", "a"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op + " " + c.args.dump());
    auto answer = invoke(c.op, c.args);
    EXPECT_EQ(answer.count, 1);
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(answer.value(), c.expected);
  }
  EXPECT_EQ(asked_identifier, "id.kestro.desktop");
}

TEST_F(PathServiceTest, BadArgumentsAnswerAnErrorText) {
  struct Case {
    std::string op;
    Json args;
    std::string error;
  };
  const std::vector<Case> cases{
      {"path.normalize", Json::object(),
       "invalid args `path` for command `path.normalize`: command path.normalize missing required "
       "key path"},
      {"path.join",
       {{"paths", {"a", 3}}},
       "invalid args `paths` for command `path.join`: expected an array of strings, found the "
       "number 3"},
      {"path.resolve",
       {{"paths", "a"}},
       "invalid args `paths` for command `path.resolve`: expected an array of strings, found a "
       "string"},
      {"path.basename",
       {{"path", "a"}, {"ext", false}},
       "invalid args `ext` for command `path.basename`: expected a string, found the boolean "
       "false"},
      {"path.resolve_directory",
       {{"directory", "runtime"}},
       "the runtime directory is not set for this session (XDG_RUNTIME_DIR)"},
      {"path.dirname", nullptr,
       "invalid args `path` for command `path.dirname`: command path.dirname missing required key "
       "path"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op + " " + c.args.dump());
    auto answer = invoke(c.op, c.args);
    EXPECT_EQ(answer.count, 1);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), c.error);
  }
}

}  // namespace
}  // namespace kestro
