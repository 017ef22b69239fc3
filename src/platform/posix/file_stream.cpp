#include "platform/posix/file_stream.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/posix/files.hpp"

namespace kestro {
namespace {

Error errno_error(const std::string& what) {
  return make_error(what + ": " + std::strerror(errno));
}

}  // namespace

Result<FileWriter> FileWriter::create(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) return errno_error("cannot create " + path);
  return FileWriter(fd, path);
}

FileWriter::FileWriter(FileWriter&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::exchange(other.path_, {})),
      written_(other.written_) {}

FileWriter& FileWriter::operator=(FileWriter&& other) noexcept {
  if (this != &other) {
    close_quietly();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::exchange(other.path_, {});
    written_ = other.written_;
  }
  return *this;
}

FileWriter::~FileWriter() {
  close_quietly();
}

void FileWriter::close_quietly() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Result<void> FileWriter::write(std::string_view piece) {
  if (fd_ < 0) return make_error("cannot write " + path_ + ": it is closed");
  std::size_t done = 0;
  while (done < piece.size()) {
    const ssize_t n = ::write(fd_, piece.data() + done, piece.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return errno_error("cannot write " + path_);
    done += static_cast<std::size_t>(n);
  }
  written_ += piece.size();
  return success();
}

Result<void> FileWriter::finish(unsigned mode) {
  if (fd_ < 0) return make_error("cannot finish " + path_ + ": it is closed");
  Result<void> outcome = success();
  if (fchmod(fd_, static_cast<mode_t>(mode)) != 0) outcome = errno_error("chmod " + path_);
  if (outcome && fsync(fd_) != 0) outcome = errno_error("fsync " + path_);
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0 && outcome) outcome = errno_error("close " + path_);
  return outcome;
}

Result<FileReplacement> FileReplacement::beside(const std::string& target) {
  std::string pattern = target + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return errno_error("cannot create a file in " + parent_dir(target));
  return FileReplacement(FileWriter(fd, std::string(name.data())), target);
}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : file_(std::move(other.file_)),
      target_(std::exchange(other.target_, {})),
      committed_(std::exchange(other.committed_, true)) {}

FileReplacement::~FileReplacement() {
  // Unlinked while still open: the file goes once the writer closes it.
  if (!committed_ && !file_.path().empty()) ::unlink(file_.path().c_str());
}

Result<void> FileReplacement::commit(unsigned mode) {
  if (committed_) return make_error("the replacement of " + target_ + " is done already");
  if (auto finished = file_.finish(mode); !finished) return finished;
  if (auto renamed = rename_over(file_.path(), target_); !renamed) return renamed;
  committed_ = true;
  return success();
}

Result<FileReader> FileReader::open(const std::string& path) {
  // O_NONBLOCK: a FIFO in its place must not wait for a writer; it is refused below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return errno_error("cannot open " + path);
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return make_error("not a regular file: " + path);
  }
  return FileReader(fd, path, static_cast<std::uint64_t>(info.st_size));
}

FileReader::FileReader(FileReader&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), size_(other.size_) {}

FileReader::~FileReader() {
  if (fd_ >= 0) ::close(fd_);
}

Result<std::size_t> FileReader::read(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno_error("cannot read " + path_);
    return static_cast<std::size_t>(n);
  }
}

Result<MappedFile> MappedFile::open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return errno_error("cannot open " + path);
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return make_error("not a regular file: " + path);
  }
  const auto size = static_cast<std::size_t>(info.st_size);
  void* data = size == 0 ? nullptr : mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (data == MAP_FAILED) return errno_error("cannot map " + path);
  return MappedFile(data, size);
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile::~MappedFile() {
  if (data_ != nullptr) munmap(data_, size_);
}

Result<void> can_replace_file(const std::string& path) {
  if (path.empty() || path.front() != '/') return make_error("the program's place is not known");
  const std::string folder = parent_dir(path);
  struct stat folder_info {};
  if (stat(folder.c_str(), &folder_info) != 0) return errno_error("cannot look at " + folder);
  // W_OK answers for this user's rights and for a file system mounted read-only alike.
  if (access(folder.c_str(), W_OK | X_OK) != 0)
    return errno_error("cannot make files in " + folder);
  if ((folder_info.st_mode & S_ISVTX) != 0 && geteuid() != 0 && folder_info.st_uid != geteuid()) {
    struct stat file_info {};
    if (lstat(path.c_str(), &file_info) == 0 && file_info.st_uid != geteuid()) {
      return make_error(path +
                        " belongs to another user in a folder where only the owner may "
                        "replace it");
    }
  }
  return success();
}

}  // namespace kestro
