#pragma once
// Semantic versions (MAJOR.MINOR.PATCH, an optional "-pre.release" and "+build"), compared by
// the semantic-versioning rules: build data is ignored and a pre-release sorts before its release.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestro {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> prerelease;  // the dot-separated identifiers
};

// A leading "v" is allowed ("v1.2.3"); anything else malformed is none.
std::optional<SemVer> parse_semver(std::string_view text);

// Negative, zero or positive as a is older than, as old as, or newer than b.
int compare_semver(const SemVer& a, const SemVer& b);

}  // namespace kestro
