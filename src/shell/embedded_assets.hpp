#pragma once
// The pages, scripts, styles and fonts compiled into the executable, each stored as one brotli
// stream. Lookups compare paths exactly; every hit is decompressed anew.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kestro {

struct EmbeddedAsset {
  std::string_view path;  // begins with "/"
  const std::uint8_t* compressed;
  std::size_t compressed_size;
  std::size_t original_size;
};

class EmbeddedAssetTable {
 public:
  EmbeddedAssetTable(const EmbeddedAsset* entries, std::size_t count)
      : entries_(entries), count_(count) {}

  // The entry stored under exactly this path, or nullptr.
  const EmbeddedAsset* find(std::string_view path) const;
  // The file's bytes, decompressed, or nothing when the path is not in the table or the stored
  // stream is damaged.
  std::optional<std::vector<std::uint8_t>> read(std::string_view path) const;

  std::size_t size() const { return count_; }
  const EmbeddedAsset& at(std::size_t i) const { return entries_[i]; }

 private:
  const EmbeddedAsset* entries_;  // sorted by path, byte order
  std::size_t count_;
};

// The table generated from the front end's build output.
const EmbeddedAssetTable& embedded_asset_table();

// The Content-Type to serve a path with, chosen by its extension.
std::string_view content_type_for(std::string_view path);

}  // namespace kestro
