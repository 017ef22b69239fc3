#include "shell/services/offered/known_directories.hpp"

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "shell/services/offered/path_text.hpp"

namespace kestro {
namespace {

// user-dirs.dirs is small; anything much larger is not one.
constexpr std::streamsize kMaxUserDirsBytes = 64 * 1024;

std::optional<std::string> absolute_variable(const DirectoryEnvironment& env,
                                             std::string_view name) {
  auto value = env.variable ? env.variable(name) : std::nullopt;
  if (!value || !path_is_absolute(*value)) return std::nullopt;  // relative values are invalid
  return normalize_path(*value);
}

std::string base_dir(const DirectoryEnvironment& env, std::string_view variable,
                     std::string_view under_home) {
  if (auto set = absolute_variable(env, variable)) return *set;
  return join_paths({env.home, std::string(under_home)});
}

// A line of user-dirs.dirs: XDG_DOWNLOAD_DIR="$HOME/Downloads" (only "$HOME/..." or absolute).
std::optional<std::string> user_dir(const DirectoryEnvironment& env, std::string_view key) {
  std::istringstream lines(env.user_dirs_file);
  std::optional<std::string> found;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    std::string_view rest = std::string_view(line).substr(start);
    if (!rest.starts_with(key) || rest.substr(key.size()).substr(0, 2) != "=\"") continue;
    rest.remove_prefix(key.size() + 2);
    const std::size_t close = rest.rfind('"');
    if (close == std::string_view::npos) continue;
    std::string_view value = rest.substr(0, close);
    if (value.starts_with("$HOME")) {
      std::string_view tail = value.substr(5);
      if (!tail.empty() && tail.front() != '/') continue;
      found = join_paths({env.home, std::string(tail)});
    } else if (path_is_absolute(value)) {
      found = normalize_path(value);
    }
  }
  return found;
}

struct UserDir {
  std::string_view key;
  std::string_view fallback;  // under home; empty: none
};

const std::map<std::string_view, UserDir>& user_dirs() {
  static const std::map<std::string_view, UserDir> dirs{
      {"desktop", {"XDG_DESKTOP_DIR", "Desktop"}},
      {"document", {"XDG_DOCUMENTS_DIR", ""}},
      {"download", {"XDG_DOWNLOAD_DIR", ""}},
      {"picture", {"XDG_PICTURES_DIR", ""}},
      {"audio", {"XDG_MUSIC_DIR", ""}},
      {"video", {"XDG_VIDEOS_DIR", ""}},
      {"template", {"XDG_TEMPLATES_DIR", ""}},
      {"public", {"XDG_PUBLICSHARE_DIR", ""}},
  };
  return dirs;
}

}  // namespace

DirectoryEnvironment current_directory_environment(std::string identifier,
                                                   std::string resource_dir) {
  DirectoryEnvironment env;
  const char* home = std::getenv("HOME");
  env.home = home != nullptr && path_is_absolute(home) ? normalize_path(home) : "/";
  env.variable = [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr || value[0] == '\0') return std::nullopt;
    return std::string(value);
  };
  env.identifier = std::move(identifier);
  env.resource_dir = std::move(resource_dir);
  std::ifstream file(base_dir(env, "XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs");
  if (file) {
    std::string text(static_cast<std::size_t>(kMaxUserDirsBytes), '\0');
    file.read(text.data(), kMaxUserDirsBytes);
    text.resize(static_cast<std::size_t>(file.gcount()));
    env.user_dirs_file = std::move(text);
  }
  return env;
}

Result<std::string> known_directory(std::string_view name, const DirectoryEnvironment& env) {
  if (name == "home") return env.home;
  if (name == "config") return base_dir(env, "XDG_CONFIG_HOME", ".config");
  if (name == "data" || name == "local_data") return base_dir(env, "XDG_DATA_HOME", ".local/share");
  if (name == "cache") return base_dir(env, "XDG_CACHE_HOME", ".cache");
  if (name == "state") return base_dir(env, "XDG_STATE_HOME", ".local/state");
  if (name == "executable") return base_dir(env, "XDG_BIN_HOME", ".local/bin");
  if (name == "font") return join_paths({base_dir(env, "XDG_DATA_HOME", ".local/share"), "fonts"});
  if (name == "temp") {
    if (auto set = absolute_variable(env, "TMPDIR")) return *set;
    return std::string("/tmp");
  }
  if (name == "runtime") {
    if (auto set = absolute_variable(env, "XDG_RUNTIME_DIR")) return *set;
    return make_error("the runtime directory is not set for this session (XDG_RUNTIME_DIR)");
  }
  if (name == "resource") return env.resource_dir;
  if (name == "app_config")
    return join_paths({base_dir(env, "XDG_CONFIG_HOME", ".config"), env.identifier});
  if (name == "app_data" || name == "app_local_data") {
    return join_paths({base_dir(env, "XDG_DATA_HOME", ".local/share"), env.identifier});
  }
  if (name == "app_cache")
    return join_paths({base_dir(env, "XDG_CACHE_HOME", ".cache"), env.identifier});
  if (name == "app_log")
    return join_paths({base_dir(env, "XDG_STATE_HOME", ".local/state"), env.identifier, "logs"});
  if (auto it = user_dirs().find(name); it != user_dirs().end()) {
    if (auto set = user_dir(env, it->second.key)) return *set;
    if (!it->second.fallback.empty())
      return join_paths({env.home, std::string(it->second.fallback)});
    return make_error("the " + std::string(name) + " directory is not set for this user (" +
                      std::string(it->second.key) + " in user-dirs.dirs)");
  }
  if (name == "library") return make_error("the library directory does not exist on Linux");
  return make_error("unknown directory: " + std::string(name));
}

}  // namespace kestro
