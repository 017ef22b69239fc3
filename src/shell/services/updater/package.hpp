#pragma once
// An update package is a gzip-compressed tar archive that holds the program as the regular file
// "kestro" at its top. Only that file's bytes are taken; no path from the archive is ever used
// to write anything.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace kestro {

// Larger packages, or programs, are refused.
inline constexpr std::size_t kMaxPackageBytes = 512u * 1024u * 1024u;

inline constexpr std::string_view kPackagedProgramName = "kestro";

// The bytes of the program inside the package.
Result<std::string> extract_packaged_program(std::string_view package);

// The gzip stream's content; fails on a damaged or cut-short stream.
Result<std::string> gunzip(std::string_view compressed, std::size_t max_bytes);

}  // namespace kestro
