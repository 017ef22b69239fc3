#include "platform/posix/dir_tree.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

#include "platform/posix/errno_text.hpp"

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

// Which mount an open file lies on. A bind mount of a folder of the same file system keeps the
// device number, so the mount id is what tells them apart; kernels without it give the device.
struct MountIdentity {
  bool has_mount_id = false;
  std::uint64_t mount_id = 0;
  dev_t device = 0;
  bool operator==(const MountIdentity& other) const {
    if (has_mount_id && other.has_mount_id) return mount_id == other.mount_id;
    return device == other.device;
  }
};

std::optional<MountIdentity> mount_of(int fd) {
  MountIdentity identity;
  struct statx extended {};
  if (statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &extended) == 0 &&
      (extended.stx_mask & STATX_MNT_ID) != 0) {
    identity.has_mount_id = true;
    identity.mount_id = extended.stx_mnt_id;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) return std::nullopt;
  identity.device = info.st_dev;
  return identity;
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

// Empties the open directory, then the caller removes it. A folder that is the root of another
// mount (a bind mount, a mounted disk) is left whole: its files belong to somewhere else.
Result<void> remove_contents(int dir_fd, const MountIdentity& mount, int depth) {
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
      if (auto child_mount = mount_of(child.get()); !child_mount || !(*child_mount == mount)) {
        outcome = make_error(name + " is on another mount");
        continue;
      }
      if (auto emptied = remove_contents(child.get(), mount, depth + 1); !emptied) {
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
  // The tree is removed only within the parent's own mount.
  auto mount = mount_of(parent_fd.get());
  auto dir_mount = mount_of(dir_fd.get());
  if (!mount || !dir_mount || !(*dir_mount == *mount)) {
    return make_error(name + " is on another mount");
  }
  if (auto emptied = remove_contents(dir_fd.get(), *mount, 0); !emptied) return emptied;
  if (unlinkat(parent_fd.get(), name.c_str(), AT_REMOVEDIR) != 0) {
    return make_error(errno_text("remove " + name));
  }
  return success();
}

}  // namespace kestro
