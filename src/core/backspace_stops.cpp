#include "core/backspace_stops.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <string>

#include "core/text.hpp"

namespace kestro {
namespace {

// Zero width as the C library's wcwidth reads it in a UTF-8 locale, which is what the line
// editors measure with: non-spacing and enclosing marks, format characters but the soft hyphen,
// and the medial vowels and final consonants of decomposed Hangul.
bool is_zero_width(UChar32 c) {
  switch (u_charType(c)) {
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
      return true;
    case U_FORMAT_CHAR:
      return c != 0x00AD;
    default:
      break;
  }
  auto hangul = u_getIntPropertyValue(c, UCHAR_HANGUL_SYLLABLE_TYPE);
  return hangul == U_HST_VOWEL_JAMO || hangul == U_HST_TRAILING_JAMO;
}

}  // namespace

std::size_t count_backspace_stops(std::string_view utf8) {
  const std::string text = crlf_to_lf(utf8);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::size_t stops = 0;
  for (std::int32_t at = 0; at < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, at, length, c);
    if (c < 0 || !is_zero_width(c)) ++stops;
  }
  return stops;
}

}  // namespace kestro
