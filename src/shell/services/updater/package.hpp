#pragma once
// An update package is a gzip-compressed tar archive that holds the program as the regular file
// "kestro" at its top. Only that file's bytes are taken; no path from the archive is ever used
// to write anything. The package is read and the program written piece by piece, so neither is
// ever held whole in memory, and every size is bounded: a package that unpacks to gigabytes of
// zeros stops at its limit.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "core/result.hpp"

namespace kestro {

// The largest package downloaded (when the server announces no smaller length).
inline constexpr std::uint64_t kMaxPackageBytes = std::uint64_t{256} << 20;

struct PackageLimits {
  std::uint64_t max_program_bytes = std::uint64_t{256} << 20;
  // Everything the archive unpacks to, files passed over on the way included.
  std::uint64_t max_unpacked_bytes = std::uint64_t{512} << 20;
};

inline constexpr std::string_view kPackagedProgramName = "kestro";

// Up to `size` bytes of the package into `buffer`; 0 once it has ended.
using PackageSource = std::function<Result<std::size_t>(char* buffer, std::size_t size)>;
// Takes the program's bytes in order, piece by piece.
using ProgramSink = std::function<Result<void>(std::string_view piece)>;

// Reads the package from `source` and hands the program inside it to `sink`; fails on a
// damaged, cut-short or oversized package and on one without the program.
Result<void> unpack_packaged_program(const PackageSource& source, const ProgramSink& sink,
                                     const PackageLimits& limits = {});

}  // namespace kestro
