#include "shell/services/updater/package.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace kestro {
namespace {

constexpr std::size_t kBlock = 512;
constexpr std::size_t kPiece = 64 * 1024;

std::string size_text(std::uint64_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

// The gzip stream's content, read on demand from the package.
class GunzipStream {
 public:
  GunzipStream(const PackageSource& source, std::uint64_t max_out)
      : source_(source), max_out_(max_out) {
    started_ = inflateInit2(&stream_, 16 + MAX_WBITS) == Z_OK;
  }
  ~GunzipStream() {
    if (started_) inflateEnd(&stream_);
  }
  GunzipStream(const GunzipStream&) = delete;
  GunzipStream& operator=(const GunzipStream&) = delete;

  // Up to `size` bytes of content; 0 once the stream has ended.
  Result<std::size_t> read(char* out, std::size_t size) {
    if (!started_) return make_error("cannot start gunzip");
    if (ended_ || size == 0) return std::size_t{0};
    stream_.next_out = reinterpret_cast<Bytef*>(out);
    stream_.avail_out = static_cast<uInt>(size);
    while (stream_.avail_out == size) {
      if (stream_.avail_in == 0) {
        auto got = source_(input_.data(), input_.size());
        if (!got) return make_error(got.error());
        if (got.value() == 0) return damaged();  // the input ended before the stream did
        stream_.next_in = reinterpret_cast<Bytef*>(input_.data());
        stream_.avail_in = static_cast<uInt>(got.value());
      }
      const int status = inflate(&stream_, Z_NO_FLUSH);
      if (status == Z_STREAM_END) {
        ended_ = true;
        break;
      }
      if (status != Z_OK) return damaged();
    }
    const std::size_t produced = size - stream_.avail_out;
    total_ += produced;
    if (total_ > max_out_) {
      return make_error("the update package unpacks to more than " + size_text(max_out_));
    }
    return produced;
  }

 private:
  static Result<std::size_t> damaged() {
    return make_error("the update package is damaged or incomplete");
  }

  const PackageSource& source_;
  const std::uint64_t max_out_;
  z_stream stream_{};
  bool started_ = false;
  bool ended_ = false;
  std::uint64_t total_ = 0;
  std::array<char, kPiece> input_{};
};

// Fills the buffer unless the stream ends first; answers how much was read.
Result<std::size_t> read_fully(GunzipStream& stream, char* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    auto got = stream.read(buffer + done, size - done);
    if (!got) return got;
    if (got.value() == 0) break;
    done += got.value();
  }
  return done;
}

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

Result<void> cut_short() {
  return make_error("the update package's archive is cut short");
}

// Hands `size` bytes of the stream to the sink, or drops them when there is none.
Result<void> pass_on(GunzipStream& stream, std::uint64_t size, const ProgramSink* sink) {
  std::array<char, kPiece> piece{};
  while (size > 0) {
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size, piece.size()));
    auto got = read_fully(stream, piece.data(), wanted);
    if (!got) return make_error(got.error());
    if (got.value() < wanted) return cut_short();
    if (sink != nullptr) {
      if (auto taken = (*sink)(std::string_view(piece.data(), wanted)); !taken) return taken;
    }
    size -= wanted;
  }
  return success();
}

}  // namespace

Result<void> unpack_packaged_program(const PackageSource& source, const ProgramSink& sink,
                                     const PackageLimits& limits) {
  GunzipStream stream(source, limits.max_unpacked_bytes);
  std::array<char, kBlock> block{};
  for (;;) {
    auto got = read_fully(stream, block.data(), block.size());
    if (!got) return make_error(got.error());
    if (got.value() == 0) break;  // ended without the archive's end marker
    if (got.value() < kBlock) return cut_short();
    const std::string_view header(block.data(), block.size());
    if (header.find_first_not_of('\0') == std::string_view::npos) break;  // end of the archive
    auto size = tar_size(header.substr(124, 12));
    if (!size) return make_error("the update package's archive is damaged");
    std::string name(field(header, 0, 100));
    if (field(header, 257, 5) == "ustar") {
      std::string_view prefix = field(header, 345, 155);
      if (!prefix.empty()) name = std::string(prefix) + "/" + name;
    }
    const char type = header[156];
    if ((type == '0' || type == '\0') && is_program_name(name)) {
      if (*size > limits.max_program_bytes) {
        return make_error("the program in the update package is larger than " +
                          size_text(limits.max_program_bytes));
      }
      return pass_on(stream, *size, &sink);
    }
    const std::uint64_t padded = (*size + kBlock - 1) / kBlock * kBlock;
    if (auto skipped = pass_on(stream, padded, nullptr); !skipped) return skipped;
  }
  return make_error("the update package holds no program named \"" +
                    std::string(kPackagedProgramName) + "\"");
}

}  // namespace kestro
