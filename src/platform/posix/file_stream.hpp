#pragma once
// Files written and read piece by piece, so that a download can go to disk as it arrives and a
// program can be unpacked from its package without either being held whole in memory; and the
// question an installer asks first: may this user replace that file?

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "core/result.hpp"

namespace kestro {

// A new file, written in pieces. Only this user may read it until finish() gives it its mode.
// Closed (not removed) when dropped unfinished.
class FileWriter {
 public:
  // Fails when the path exists already.
  static Result<FileWriter> create(const std::string& path);

  FileWriter(FileWriter&& other) noexcept;
  FileWriter& operator=(FileWriter&& other) noexcept;
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;
  ~FileWriter();

  Result<void> write(std::string_view piece);
  std::uint64_t written() const { return written_; }
  const std::string& path() const { return path_; }
  // Gives the file its mode, flushes it to disk and closes it.
  Result<void> finish(unsigned mode);

 private:
  friend class FileReplacement;
  FileWriter(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  void close_quietly();

  int fd_ = -1;
  std::string path_;
  std::uint64_t written_ = 0;
};

// The new content of `target`, written beside it and renamed over it in one step by commit():
// until then the target stays as it was, and a replacement never committed is removed.
class FileReplacement {
 public:
  static Result<FileReplacement> beside(const std::string& target);

  FileReplacement(FileReplacement&& other) noexcept;
  FileReplacement& operator=(FileReplacement&&) = delete;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  ~FileReplacement();

  Result<void> write(std::string_view piece) { return file_.write(piece); }
  std::uint64_t written() const { return file_.written(); }
  Result<void> commit(unsigned mode);

 private:
  FileReplacement(FileWriter file, std::string target)
      : file_(std::move(file)), target_(std::move(target)) {}

  FileWriter file_;
  std::string target_;
  bool committed_ = false;
};

// A regular file read from the start in pieces.
class FileReader {
 public:
  static Result<FileReader> open(const std::string& path);

  FileReader(FileReader&& other) noexcept;
  FileReader& operator=(FileReader&&) = delete;
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;
  ~FileReader();

  // Up to `size` bytes into `buffer`; 0 once the file has ended.
  Result<std::size_t> read(char* buffer, std::size_t size);
  std::uint64_t size() const { return size_; }

 private:
  FileReader(int fd, std::string path, std::uint64_t size)
      : fd_(fd), path_(std::move(path)), size_(size) {}

  int fd_ = -1;
  std::string path_;
  std::uint64_t size_ = 0;
};

// A regular file's bytes, mapped read-only: the kernel reads them in as they are looked at and
// may drop them again, so a large file is not copied into the program's own memory.
class MappedFile {
 public:
  static Result<MappedFile> open(const std::string& path);

  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&&) = delete;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }

 private:
  MappedFile(void* data, std::size_t size) : data_(data), size_(size) {}

  void* data_ = nullptr;
  std::size_t size_ = 0;
};

// Whether this user can put a new file in the place of `path` with one rename, as an update
// does: the file's folder must let this user make files in it and, when it is sticky (like
// /tmp), the file or the folder must be this user's. Answers why not.
Result<void> can_replace_file(const std::string& path);

}  // namespace kestro
