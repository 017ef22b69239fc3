#include "shell/bmp_image.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace kestro {
namespace {

std::uint32_t u32_at(const std::vector<std::uint8_t>& file, std::size_t at) {
  return file[at] | (file[at + 1] << 8) | (file[at + 2] << 16) |
         (static_cast<std::uint32_t>(file[at + 3]) << 24);
}

// Reads pixel (x, y), counted from the top, as a BMP reader does: from the headers' offset,
// size and row order, with rows padded to 32-bit words.
std::array<int, 3> rgb_at(const std::vector<std::uint8_t>& file, int x, int y) {
  const auto width = static_cast<std::int32_t>(u32_at(file, 18));
  const auto height = static_cast<std::int32_t>(u32_at(file, 22));
  const int bits = file[28] | (file[29] << 8);
  const std::size_t row_size = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
  const int row = height > 0 ? height - 1 - y : y;
  const std::size_t at = u32_at(file, 10) + row * row_size + static_cast<std::size_t>(x) * 3;
  return {file[at + 2], file[at + 1], file[at]};
}

// Three columns, two rows, and a stride with room for a fourth pixel left unread.
TEST(BmpImage, ReaderFindsEveryPixelWhereItWas) {
  constexpr int kWidth = 3;
  constexpr int kHeight = 2;
  constexpr int kStride = 16;
  const std::array<std::uint32_t, 8> pixels = {0xFF102030, 0xFF405060, 0xFF708090, 0xFFFFFFFF,
                                               0xFFA0B0C0, 0xFFD0E0F0, 0xFF010203, 0xFFFFFFFF};
  std::array<std::uint8_t, sizeof pixels> bytes{};
  std::memcpy(bytes.data(), pixels.data(), sizeof pixels);

  const std::vector<std::uint8_t> file = encode_bmp(bytes.data(), kWidth, kHeight, kStride);

  ASSERT_GE(file.size(), 54U);
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  EXPECT_EQ(u32_at(file, 2), file.size());
  EXPECT_EQ(u32_at(file, 18), 3U);
  EXPECT_EQ(u32_at(file, 30), 0U);  // uncompressed
  EXPECT_EQ(file.size(), u32_at(file, 10) + 2 * 12);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const std::uint32_t p = pixels[static_cast<std::size_t>(y * 4 + x)];
      const std::array<int, 3> expected = {static_cast<int>((p >> 16) & 0xFF),
                                           static_cast<int>((p >> 8) & 0xFF),
                                           static_cast<int>(p & 0xFF)};
      EXPECT_EQ(rgb_at(file, x, y), expected) << "pixel " << x << "," << y;
    }
  }
}

TEST(BmpImage, NothingForAnImageThatIsNotThere) {
  const std::array<std::uint8_t, 16> bytes{};
  struct Case {
    const char* what;
    const std::uint8_t* pixels;
    int width, height, stride;
  };
  for (const Case& c :
       {Case{"no pixels", nullptr, 1, 1, 4}, Case{"no width", bytes.data(), 0, 1, 4},
        Case{"no height", bytes.data(), 1, 0, 4},
        Case{"rows wider than the stride", bytes.data(), 2, 1, 4}}) {
    EXPECT_TRUE(encode_bmp(c.pixels, c.width, c.height, c.stride).empty()) << c.what;
  }
}

}  // namespace
}  // namespace kestro
