#include "core/ascii_case.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kestro {
namespace {

// Only A-Z fold: the bytes of other letters (here UTF-8 É and the Turkish dotted İ) and the
// characters just outside the range ('@' before 'A', '[' after 'Z') are kept as they are.
TEST(AsciiCaseTest, FoldsOnlyAsciiCapitals) {
  EXPECT_EQ(ascii_lower("Content-Type"), "content-type");
  EXPECT_EQ(ascii_lower("@AZ[`az{"), "@az[`az{");
  EXPECT_EQ(ascii_lower("\xC3\x89t\xC3\xA9 \xC4\xB0"), "\xC3\x89t\xC3\xA9 \xC4\xB0");
  EXPECT_EQ(ascii_lower(std::string("A\0B", 3)), std::string("a\0b", 3));
}

TEST(AsciiCaseTest, ComparesIgnoringAsciiCaseOnly) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"Content-Length", "content-length", true},
      {"HTTPS", "https", true},
      {"", "", true},
      {"host", "hosts", false},
      {"\xC3\x89", "\xC3\xA9", false},  // É and é: not ASCII, not folded
      {"[", "{", false},                // 0x5B and 0x7B differ by 32 but are no letters
  };
  for (const auto& c : cases) {
    EXPECT_EQ(equals_ignoring_ascii_case(c.a, c.b), c.equal) << c.a << " ~ " << c.b;
  }
}

}  // namespace
}  // namespace kestro
