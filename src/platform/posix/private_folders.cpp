#include "platform/posix/private_folders.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kestro {
namespace {

Error errno_error(const std::string& what) {
  return make_error(what + ": " + std::strerror(errno));
}

// mkdir's mode is only ever narrowed by the umask: 0700 stays this user's alone.
Result<void> make_one(const std::string& path) {
  if (mkdir(path.c_str(), 0700) == 0) return success();
  if (errno != EEXIST) return errno_error("mkdir " + path);
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return errno_error("stat " + path);
  if (!S_ISDIR(info.st_mode)) return make_error(path + " is not a folder");
  return success();
}

}  // namespace

Result<void> make_private_folders(const std::string& path) {
  if (path.empty()) return make_error("no folder named");
  std::size_t end = 0;
  do {
    end = path.find('/', end + 1);
    const std::string partial = path.substr(0, end);
    if (partial.back() == '/') continue;  // "/" itself, or "//" in the path
    if (auto made = make_one(partial); !made) return made;
  } while (end != std::string::npos);
  return success();
}

Result<void> make_own_private_folder(const std::string& path) {
  if (auto made = make_private_folders(path); !made) return made;
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno_error("open " + path);
  struct stat info {};
  Result<void> outcome = success();
  if (fstat(fd, &info) != 0) {
    outcome = errno_error("stat " + path);
  } else if (info.st_uid != geteuid()) {
    outcome = make_error(path + " belongs to another user");
  } else if ((info.st_mode & 022) != 0 && fchmod(fd, 0700) != 0) {
    outcome = errno_error("chmod " + path);
  }
  close(fd);
  return outcome;
}

}  // namespace kestro
