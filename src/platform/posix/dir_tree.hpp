#pragma once
// Listing a directory and removing a directory tree without ever following a symbolic link or
// crossing into another mount: every entry is looked at and opened relative to its parent's
// descriptor, so a link planted anywhere in the tree is removed as a link, a mount inside it is
// left alone, and nothing outside the tree is reached.

#include <string>
#include <vector>

#include "core/result.hpp"

namespace kestro {

struct DirEntryInfo {
  std::string name;           // the raw file name
  bool is_directory = false;  // a real directory, not a link to one
  bool is_symlink = false;
  bool owned_by_user = false;  // owned by the user this process runs as
  bool readable = true;        // false when the entry's attributes could not be read
};

// The entries of a directory, without "." and "..".
Result<std::vector<DirEntryInfo>> list_dir(const std::string& path);

// Removes the directory `name` inside `parent` with everything in it. The directory must be a
// real directory owned by this user on the parent's own mount; the removal never enters another
// mount inside it (a bind mount's files stay). Whatever cannot be removed stays (and fails the
// call).
Result<void> remove_dir_tree(const std::string& parent, const std::string& name);

}  // namespace kestro
