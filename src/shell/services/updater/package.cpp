#include "shell/services/updater/package.hpp"

#include <zlib.h>

#include <cstdint>
#include <optional>

namespace kestro {
namespace {

constexpr std::size_t kBlock = 512;

std::string_view field(std::string_view header, std::size_t at, std::size_t size) {
  std::string_view value = header.substr(at, size);
  const std::size_t nul = value.find('\0');
  return nul == std::string_view::npos ? value : value.substr(0, nul);
}

// Octal digits (optionally padded with spaces and NULs), or GNU's base-256 form.
std::optional<std::uint64_t> tar_size(std::string_view raw) {
  if (!raw.empty() && (static_cast<unsigned char>(raw[0]) & 0x80) != 0) {
    std::uint64_t value = 0;
    for (std::size_t i = 1; i < raw.size(); ++i) {
      if (value > (UINT64_MAX >> 8)) return std::nullopt;
      value = (value << 8) | static_cast<unsigned char>(raw[i]);
    }
    return value;
  }
  std::uint64_t value = 0;
  bool any = false;
  for (char c : raw) {
    if (c == ' ' || c == '\0') {
      if (any) break;
      continue;
    }
    if (c < '0' || c > '7' || value > (UINT64_MAX >> 3)) return std::nullopt;
    value = value * 8 + static_cast<std::uint64_t>(c - '0');
    any = true;
  }
  return value;
}

bool is_program_name(std::string_view name) {
  if (name.starts_with("./")) name.remove_prefix(2);
  return name == kPackagedProgramName;
}

}  // namespace

Result<std::string> gunzip(std::string_view compressed, std::size_t max_bytes) {
  z_stream stream{};
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return make_error("cannot start gunzip");
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  std::string out;
  char buffer[64 * 1024];
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) break;
    out.append(buffer, sizeof buffer - stream.avail_out);
    if (out.size() > max_bytes) {
      inflateEnd(&stream);
      return make_error("the update package unpacks to more than it may");
    }
    if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
      status = Z_BUF_ERROR;  // the input ended before the stream did
      break;
    }
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END) return make_error("the update package is damaged or incomplete");
  return out;
}

Result<std::string> extract_packaged_program(std::string_view package) {
  auto unpacked = gunzip(package, kMaxPackageBytes);
  if (!unpacked) return unpacked;
  std::string_view archive = unpacked.value();
  std::size_t at = 0;
  while (at + kBlock <= archive.size()) {
    std::string_view header = archive.substr(at, kBlock);
    if (header.find_first_not_of('\0') == std::string_view::npos) break;  // end of the archive
    auto size = tar_size(header.substr(124, 12));
    if (!size) return make_error("the update package's archive is damaged");
    std::string name(field(header, 0, 100));
    if (field(header, 257, 5) == "ustar") {
      std::string_view prefix = field(header, 345, 155);
      if (!prefix.empty()) name = std::string(prefix) + "/" + name;
    }
    const char type = header[156];
    const std::size_t data_at = at + kBlock;
    if (*size > archive.size() - data_at) return make_error("the update package's archive is cut short");
    if ((type == '0' || type == '\0') && is_program_name(name)) {
      return std::string(archive.substr(data_at, static_cast<std::size_t>(*size)));
    }
    at = data_at + (static_cast<std::size_t>(*size) + kBlock - 1) / kBlock * kBlock;
  }
  return make_error("the update package holds no program named \"" +
                    std::string(kPackagedProgramName) + "\"");
}

}  // namespace kestro
