#pragma once
// The well-known directories a page may ask for by name ("config", "download", "app_data", ...),
// worked out from the XDG base-directory variables and the user's user-dirs.dirs file.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace kestro {

struct DirectoryEnvironment {
  std::string home;
  // An environment variable's value; nothing when it is unset.
  std::function<std::optional<std::string>(std::string_view name)> variable;
  std::string user_dirs_file;  // the text of user-dirs.dirs; empty when there is none
  std::string identifier;      // the program's identifier names its own folders
  std::string resource_dir;    // the folder the program was started from
};

// The environment of this process: $HOME, its variables, $XDG_CONFIG_HOME/user-dirs.dirs.
DirectoryEnvironment current_directory_environment(std::string identifier,
                                                   std::string resource_dir);

// An absolute path, or an error that names the directory and why there is none.
Result<std::string> known_directory(std::string_view name, const DirectoryEnvironment& env);

}  // namespace kestro
