#pragma once
// Path texts as the pages' path service answers them: '/'-separated, worked on as text only (no
// file is looked at, no link followed). Names are bytes, so any UTF-8 passes through unchanged.

#include <string>
#include <string_view>
#include <vector>

namespace kestro {

bool path_is_absolute(std::string_view path);

// Drops "." parts, empty parts and trailing separators, and lets ".." take away the part before
// it. ".." above the root stays at the root; ".." at the start of a relative path is kept.
// The empty path is ".".
std::string normalize_path(std::string_view path);

// The non-empty parts joined with '/', then normalised; "." when every part is empty.
std::string join_paths(const std::vector<std::string>& parts);

// Joins from the right until a part is absolute (starting from `base` when none is), then
// normalises: always an absolute path.
std::string resolve_paths(std::string_view base, const std::vector<std::string>& parts);

// The folder part: "/a/b/" -> "/a", "a" -> ".", "/" -> "/", "" -> ".".
std::string path_dirname(std::string_view path);

// The last name, trailing separators ignored ("/" and "" have none). When the name ends with
// `suffix` and is longer than it, the suffix is cut off.
std::string path_basename(std::string_view path, std::string_view suffix = {});

// The last name's extension without its dot; empty when there is none (".profile" has none).
std::string path_extension(std::string_view path);

}  // namespace kestro
