#pragma once
// Small file operations the services need: a file written whole or not at all, removing a file
// that may be absent, and a private folder of our own in a directory.

#include <cstdint>
#include <string>

#include "core/result.hpp"

namespace kestro {

// Writes the content to a new file beside `path`, flushes it to disk and renames it over `path`:
// a reader sees the old file or the new one, never a part. Missing parent folders are made for
// this user alone (make_private_folders).
Result<void> write_file_atomically(const std::string& path, const std::string& content,
                                   unsigned mode);

// Removes the file; a file that is not there counts as removed.
Result<void> remove_file(const std::string& path);

bool regular_file_exists(const std::string& path);

// The whole content of a regular file of at most max_bytes; anything else (a folder, a device, a
// pipe, a larger file) is refused without reading it.
Result<std::string> read_regular_file(const std::string& path, std::uint64_t max_bytes);

// Makes a new folder "<parent>/<prefix><random>" readable by this user only; answers its path.
Result<std::string> make_private_dir(const std::string& parent, const std::string& prefix);

// The user's temporary directory ($TMPDIR, else /tmp).
std::string temp_dir();

// The user's configuration directory ($XDG_CONFIG_HOME when absolute, else ~/.config).
std::string user_config_dir();

// Lower-level pieces of the atomic replace, for the update's installer: the folder part of a
// path, and a rename that replaces its target in one step.
std::string parent_dir(const std::string& path);
Result<void> rename_over(const std::string& from, const std::string& to);

}  // namespace kestro
