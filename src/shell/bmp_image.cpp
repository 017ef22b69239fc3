#include "shell/bmp_image.hpp"

#include <cstring>

namespace kestro {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::size_t kHeadersSize = kFileHeaderSize + kInfoHeaderSize;

void put_u16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

void put_u32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

std::vector<std::uint8_t> encode_bmp(const std::uint8_t* pixels, int width, int height,
                                     int stride) {
  if (pixels == nullptr || width <= 0 || height <= 0 || stride < width * 4) return {};
  // Rows are padded to whole 32-bit words.
  const std::size_t row_size = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
  const std::size_t image_size = row_size * static_cast<std::size_t>(height);
  std::vector<std::uint8_t> file(kHeadersSize + image_size, 0);
  std::uint8_t* header = file.data();
  header[0] = 'B';
  header[1] = 'M';
  put_u32(header + 2, static_cast<std::uint32_t>(file.size()));
  put_u32(header + 10, static_cast<std::uint32_t>(kHeadersSize));
  put_u32(header + 14, static_cast<std::uint32_t>(kInfoHeaderSize));
  put_u32(header + 18, static_cast<std::uint32_t>(width));
  put_u32(header + 22, static_cast<std::uint32_t>(height));  // positive: the bottom row first
  put_u16(header + 26, 1);                                   // planes
  put_u16(header + 28, 24);                                  // bits per pixel
  put_u32(header + 34, static_cast<std::uint32_t>(image_size));
  put_u32(header + 38, 2835);  // 72 dpi, in pixels per metre
  put_u32(header + 42, 2835);

  std::uint8_t* out = file.data() + kHeadersSize;
  for (int row = height - 1; row >= 0; --row, out += row_size) {
    const std::uint8_t* in = pixels + static_cast<std::size_t>(row) * stride;
    for (int x = 0; x < width; ++x) {
      std::uint32_t argb = 0;
      std::memcpy(&argb, in + static_cast<std::size_t>(x) * 4, 4);
      out[x * 3] = static_cast<std::uint8_t>(argb);            // blue
      out[x * 3 + 1] = static_cast<std::uint8_t>(argb >> 8);   // green
      out[x * 3 + 2] = static_cast<std::uint8_t>(argb >> 16);  // red
    }
  }
  return file;
}

}  // namespace kestro
