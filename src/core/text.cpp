#include "core/text.hpp"

#include <locale.h>

#include <algorithm>
#include <cwctype>

namespace kestro {
namespace {

bool is_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// The code points with the White_Space property (Unicode 15).
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Decodes the code point that starts at index, or nothing when the bytes there are not UTF-8.
std::optional<char32_t> decode_at(std::string_view text, std::size_t index, std::size_t& width) {
  auto first = static_cast<unsigned char>(text[index]);
  if (first < 0x80) {
    width = 1;
    return first;
  }
  auto problem =
      find_utf8_problem(text.substr(index, std::min<std::size_t>(4, text.size() - index)));
  std::size_t size = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
  if (problem && problem->index < size) return std::nullopt;
  char32_t value = first & (size == 2 ? 0x1F : size == 3 ? 0x0F : 0x07);
  for (std::size_t i = 1; i < size; ++i) {
    value = (value << 6) | (static_cast<unsigned char>(text[index + i]) & 0x3F);
  }
  width = size;
  return value;
}

// glibc's C.UTF-8 carries the full Unicode case tables; the process locale may be "C".
locale_t utf8_locale() {
  static locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

}  // namespace

std::size_t count_code_points(std::string_view utf8) {
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return !is_continuation(static_cast<unsigned char>(c));
  }));
}

std::string crlf_to_lf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
  }
  return out;
}

std::size_t count_keystroke_chars(std::string_view utf8) {
  return count_code_points(crlf_to_lf(utf8));
}

std::string_view trim_unicode_space(std::string_view utf8) {
  // Walk the bytes alongside the code points so that the answer is a slice of the input.
  std::size_t begin = 0;
  std::size_t width = 0;
  while (begin < utf8.size()) {
    auto c = decode_at(utf8, begin, width);
    if (!c || !is_white_space(*c)) break;
    begin += width;
  }
  std::size_t end = utf8.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && is_continuation(static_cast<unsigned char>(utf8[start]))) --start;
    auto c = decode_at(utf8, start, width);
    if (!c || start + width != end || !is_white_space(*c)) break;
    end = start;
  }
  return utf8.substr(begin, end - begin);
}

bool is_blank(std::string_view utf8) {
  return trim_unicode_space(utf8).empty();
}

std::string to_lower_unicode(std::string_view utf8) {
  std::u32string text = decode_utf8(utf8);
  locale_t locale = utf8_locale();
  for (char32_t& c : text) {
    if (c < 0x80) {
      if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
    } else if (locale != nullptr) {
      c = static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale));
    }
  }
  return encode_utf8(text);
}

// The same rules as the standard UTF-8 decoders that report "valid up to" and "error length":
// the second byte of a three- or four-byte sequence is checked against the ranges that exclude
// overlong forms, surrogates and values past U+10FFFF.
std::optional<Utf8Problem> find_utf8_problem(std::string_view bytes) {
  const std::size_t size = bytes.size();
  std::size_t i = 0;
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  while (i < size) {
    const unsigned char first = at(i);
    if (first < 0x80) {
      ++i;
      continue;
    }
    std::size_t width = (first >= 0xC2 && first <= 0xDF)   ? 2
                        : (first >= 0xE0 && first <= 0xEF) ? 3
                        : (first >= 0xF0 && first <= 0xF4) ? 4
                                                           : 0;
    if (width == 0) return Utf8Problem{i, 1};
    if (i + 1 >= size) return Utf8Problem{i, std::nullopt};
    const unsigned char second = at(i + 1);
    bool second_ok = false;
    if (width == 2) {
      second_ok = is_continuation(second);
    } else if (width == 3) {
      second_ok = (first == 0xE0 && second >= 0xA0 && second <= 0xBF) ||
                  (first >= 0xE1 && first <= 0xEC && is_continuation(second)) ||
                  (first == 0xED && second >= 0x80 && second <= 0x9F) ||
                  (first >= 0xEE && is_continuation(second));
    } else {
      second_ok = (first == 0xF0 && second >= 0x90 && second <= 0xBF) ||
                  (first >= 0xF1 && first <= 0xF3 && is_continuation(second)) ||
                  (first == 0xF4 && second >= 0x80 && second <= 0x8F);
    }
    if (!second_ok) return Utf8Problem{i, 1};
    for (std::size_t k = 2; k < width; ++k) {
      if (i + k >= size) return Utf8Problem{i, std::nullopt};
      if (!is_continuation(at(i + k))) return Utf8Problem{i, k};
    }
    i += width;
  }
  return std::nullopt;
}

std::string describe_utf8_problem(const Utf8Problem& problem) {
  if (!problem.length) {
    return "incomplete utf-8 byte sequence from index " + std::to_string(problem.index);
  }
  return "invalid utf-8 sequence of " + std::to_string(*problem.length) + " bytes from index " +
         std::to_string(problem.index);
}

void append_utf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::u32string decode_utf8(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  std::size_t width = 0;
  while (i < utf8.size()) {
    if (auto c = decode_at(utf8, i, width)) {
      out.push_back(*c);
      i += width;
    } else {
      out.push_back(0xFFFD);
      ++i;
    }
  }
  return out;
}

std::string encode_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

}  // namespace kestro
