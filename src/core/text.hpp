#pragma once
// Text helpers for the desktop text services. Every count here is in Unicode code points of the
// UTF-8 text: never bytes, never UTF-16 units.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestro {

// Code points in a UTF-8 text; a byte that does not start a sequence is not counted, so a
// malformed text is never counted longer than it looks.
std::size_t count_code_points(std::string_view utf8);

// Every CR LF pair replaced by a single LF (a lone CR stays).
std::string crlf_to_lf(std::string_view text);

// The code points of text with CR LF counted as one: the number of keystrokes that walk over it.
std::size_t count_keystroke_chars(std::string_view utf8);

// Without White_Space characters (the Unicode property) at both ends.
std::string_view trim_unicode_space(std::string_view utf8);
bool is_blank(std::string_view utf8);

// Unicode lower-casing of a whole UTF-8 text, the same whatever the process locale is.
std::string to_lower_unicode(std::string_view utf8);

// Where a byte sequence stops being UTF-8: the index of the first bad sequence and, when the
// bytes there cannot start any character, how many of them form the bad sequence; no length
// means the text ends inside a sequence.
struct Utf8Problem {
  std::size_t index;
  std::optional<std::size_t> length;
};
std::optional<Utf8Problem> find_utf8_problem(std::string_view bytes);
// "invalid utf-8 sequence of {} bytes from index {}" or "incomplete utf-8 byte sequence from
// index {}".
std::string describe_utf8_problem(const Utf8Problem& problem);

// One code point as UTF-8 (replacement character for values that are not scalar values).
void append_utf8(std::string& out, char32_t code_point);
// The code points of a text that is already known to be UTF-8 (invalid bytes become U+FFFD).
std::u32string decode_utf8(std::string_view utf8);
std::string encode_utf8(std::u32string_view text);

}  // namespace kestro
