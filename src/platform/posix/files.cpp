#include "platform/posix/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/posix/private_folders.hpp"

namespace kestro {
namespace {

Error errno_error(const std::string& what) {
  return make_error(what + ": " + std::strerror(errno));
}

Result<void> write_all(int fd, const std::string& content) {
  std::size_t written = 0;
  while (written < content.size()) {
    const ssize_t n = write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return errno_error("write");
    written += static_cast<std::size_t>(n);
  }
  return success();
}

}  // namespace

Result<std::string> read_regular_file(const std::string& path, std::uint64_t max_bytes) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return errno_error("cannot open " + path);
  struct stat info {};
  std::string content;
  Result<std::string> outcome = make_error("");
  if (fstat(fd, &info) != 0) {
    outcome = errno_error("cannot read " + path);
  } else if (!S_ISREG(info.st_mode)) {
    outcome = make_error("not a regular file: " + path);
  } else if (static_cast<std::uint64_t>(info.st_size) > max_bytes) {
    outcome = make_error("file too large: " + path + " has " + std::to_string(info.st_size) +
                         " bytes, at most " + std::to_string(max_bytes) + " are read");
  } else {
    content.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    bool failed = false;
    while (done < content.size()) {
      const ssize_t n = read(fd, content.data() + done, content.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        failed = true;
        break;
      }
      if (n == 0) break;  // shrank meanwhile
      done += static_cast<std::size_t>(n);
    }
    content.resize(done);
    outcome = failed ? Result<std::string>(errno_error("cannot read " + path))
                     : Result<std::string>(std::move(content));
  }
  close(fd);
  return outcome;
}

std::string parent_dir(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

Result<void> rename_over(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) != 0) return errno_error("rename to " + to);
  return success();
}

Result<void> write_file_atomically(const std::string& path, const std::string& content,
                                   unsigned mode) {
  const std::string dir = parent_dir(path);
  if (auto made = make_private_folders(dir); !made) {
    return make_error("cannot make " + dir + ": " + made.error());
  }

  std::string temp = path + ".XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return errno_error("cannot create a file in " + dir);
  temp.assign(name.data());

  Result<void> outcome = write_all(fd, content);
  if (outcome && fchmod(fd, static_cast<mode_t>(mode)) != 0) outcome = errno_error("chmod");
  if (outcome && fsync(fd) != 0) outcome = errno_error("fsync");
  if (close(fd) != 0 && outcome) outcome = errno_error("close");
  if (outcome) outcome = rename_over(temp, path);
  if (!outcome) unlink(temp.c_str());
  return outcome;
}

Result<void> remove_file(const std::string& path) {
  if (unlink(path.c_str()) != 0 && errno != ENOENT) return errno_error("cannot remove " + path);
  return success();
}

bool regular_file_exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

Result<std::string> make_private_dir(const std::string& parent, const std::string& prefix) {
  std::string pattern = parent + "/" + prefix + "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) return errno_error("cannot make a folder in " + parent);
  return std::string(name.data());
}

std::string temp_dir() {
  std::error_code error;
  std::filesystem::path temp = std::filesystem::temp_directory_path(error);
  if (error || temp.empty()) return "/tmp";
  return temp.string();
}

}  // namespace kestro

namespace kestro {

std::string user_config_dir() {
  if (const char* set = std::getenv("XDG_CONFIG_HOME"); set != nullptr && set[0] == '/') return set;
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.config";
}

}  // namespace kestro
