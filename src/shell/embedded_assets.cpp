#include "shell/embedded_assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstddef>

#include "core/ascii_case.hpp"

namespace kestro {

const EmbeddedAsset* EmbeddedAssetTable::find(std::string_view path) const {
  const EmbeddedAsset* end = entries_ + count_;
  // string_view compares as unsigned bytes, the order the generator sorts in.
  const EmbeddedAsset* it = std::lower_bound(
      entries_, end, path,
      [](const EmbeddedAsset& entry, std::string_view wanted) { return entry.path < wanted; });
  if (it == end || it->path != path) return nullptr;
  return it;
}

std::optional<std::vector<std::uint8_t>> EmbeddedAssetTable::read(std::string_view path) const {
  const EmbeddedAsset* asset = find(path);
  if (asset == nullptr) return std::nullopt;

  std::vector<std::uint8_t> bytes(asset->original_size);
  // Brotli wants somewhere to write even for an empty file.
  std::uint8_t empty_sink = 0;
  std::uint8_t* out = bytes.empty() ? &empty_sink : bytes.data();
  std::size_t decoded_size = bytes.size();
  const BrotliDecoderResult result =
      BrotliDecoderDecompress(asset->compressed_size, asset->compressed, &decoded_size, out);
  // A stream that decodes to more than the recorded size fails here too: it runs out of room.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != asset->original_size) {
    return std::nullopt;
  }
  return bytes;
}

namespace {

struct ContentType {
  std::string_view extension;  // lower case, without the dot
  std::string_view type;
};

constexpr std::array kContentTypes{
    ContentType{"html", "text/html; charset=utf-8"},
    ContentType{"htm", "text/html; charset=utf-8"},
    ContentType{"js", "text/javascript; charset=utf-8"},
    ContentType{"mjs", "text/javascript; charset=utf-8"},
    ContentType{"css", "text/css; charset=utf-8"},
    ContentType{"json", "application/json"},
    ContentType{"svg", "image/svg+xml"},
    ContentType{"png", "image/png"},
    ContentType{"ico", "image/x-icon"},
    ContentType{"woff2", "font/woff2"},
    ContentType{"woff", "font/woff"},
    ContentType{"ttf", "font/ttf"},
    ContentType{"wasm", "application/wasm"},
};

constexpr std::string_view kFallbackType = "application/octet-stream";

}  // namespace

std::string_view content_type_for(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  // No dot, or only a leading one (".htaccess"): the name has no extension.
  if (dot == std::string_view::npos || dot == 0) return kFallbackType;
  const std::string_view extension = name.substr(dot + 1);
  for (const ContentType& entry : kContentTypes) {
    if (equals_ignoring_ascii_case(extension, entry.extension)) return entry.type;
  }
  return kFallbackType;
}

}  // namespace kestro
