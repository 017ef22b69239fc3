#include "platform/posix/dir_tree.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kestro {
namespace {

// Far deeper than any download folder; a deeper tree is left as it is rather than risking the
// stack or the descriptor limit.
constexpr int kMaxDepth = 128;

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

std::string errno_text(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

bool is_dot_entry(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// Names of the entries of an open directory; the descriptor stays open for the caller.
Result<std::vector<std::string>> entry_names(int dir_fd) {
  int listing_fd = dup(dir_fd);
  if (listing_fd < 0) return make_error(errno_text("dup"));
  DIR* dir = fdopendir(listing_fd);
  if (dir == nullptr) {
    close(listing_fd);
    return make_error(errno_text("fdopendir"));
  }
  rewinddir(dir);
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    if (!is_dot_entry(entry->d_name)) names.emplace_back(entry->d_name);
  }
  closedir(dir);
  return names;
}

// Empties the open directory, then the caller removes it.
Result<void> remove_contents(int dir_fd, int depth) {
  if (depth > kMaxDepth) return make_error("directory tree too deep");
  auto names = entry_names(dir_fd);
  if (!names) return std::move(names).take_error();
  Result<void> outcome = success();
  for (const std::string& name : names.value()) {
    struct stat info {};
    if (fstatat(dir_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      outcome = make_error(errno_text("stat " + name));
      continue;
    }
    if (S_ISDIR(info.st_mode)) {
      Fd child(openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!child.ok()) {
        outcome = make_error(errno_text("open " + name));
        continue;
      }
      if (auto emptied = remove_contents(child.get(), depth + 1); !emptied) {
        outcome = emptied;
        continue;
      }
      if (unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR) != 0) {
        outcome = make_error(errno_text("remove " + name));
      }
    } else if (unlinkat(dir_fd, name.c_str(), 0) != 0) {  // a link goes, not what it names
      outcome = make_error(errno_text("remove " + name));
    }
  }
  return outcome;
}

}  // namespace

Result<std::vector<DirEntryInfo>> list_dir(const std::string& path) {
  Fd dir_fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir_fd.ok()) return make_error(errno_text("open " + path));
  auto names = entry_names(dir_fd.get());
  if (!names) return std::move(names).take_error();
  const uid_t user = geteuid();
  std::vector<DirEntryInfo> entries;
  for (std::string& name : names.value()) {
    DirEntryInfo entry;
    struct stat info {};
    if (fstatat(dir_fd.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      entry.readable = false;
    } else {
      entry.is_directory = S_ISDIR(info.st_mode);
      entry.is_symlink = S_ISLNK(info.st_mode);
      entry.owned_by_user = info.st_uid == user;
    }
    entry.name = std::move(name);
    entries.push_back(std::move(entry));
  }
  return entries;
}

Result<void> remove_dir_tree(const std::string& parent, const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos || is_dot_entry(name.c_str())) {
    return make_error("not a plain entry name: " + name);
  }
  Fd parent_fd(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent_fd.ok()) return make_error(errno_text("open " + parent));
  // O_NOFOLLOW refuses a link put in the directory's place since it was listed.
  Fd dir_fd(openat(parent_fd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir_fd.ok()) return make_error(errno_text("open " + name));
  struct stat info {};
  if (fstat(dir_fd.get(), &info) != 0) return make_error(errno_text("stat " + name));
  if (info.st_uid != geteuid()) return make_error(name + " belongs to another user");
  if (auto emptied = remove_contents(dir_fd.get(), 0); !emptied) return emptied;
  if (unlinkat(parent_fd.get(), name.c_str(), AT_REMOVEDIR) != 0) {
    return make_error(errno_text("remove " + name));
  }
  return success();
}

}  // namespace kestro
