#include "core/control_characters.hpp"

#include <algorithm>
#include <optional>

#include "core/text.hpp"

namespace kestro {
namespace {

bool is_line_break(char32_t c) {
  return c == U'\n' || c == U'\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// The code point that starts at index and its width in bytes; nothing, with the width of the
// bad sequence, where the bytes there are not UTF-8.
std::optional<char32_t> code_point_at(std::string_view text, std::size_t index,
                                      std::size_t& width) {
  std::string_view window = text.substr(index, std::min<std::size_t>(4, text.size() - index));
  auto first = static_cast<unsigned char>(window[0]);
  if (auto problem = find_utf8_problem(window); problem && problem->index == 0) {
    width = problem->length.value_or(window.size());
    return std::nullopt;
  }
  width = first < 0x80 ? 1 : first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
  std::u32string decoded = decode_utf8(window.substr(0, width));
  return decoded.front();
}

}  // namespace

TerminalLine one_line_plain_text(std::string_view utf8) {
  TerminalLine line;
  line.text.reserve(utf8.size());
  std::size_t pending_breaks = 0;  // written as spaces once something follows them
  std::size_t width = 0;
  for (std::size_t i = 0; i < utf8.size(); i += width) {
    std::optional<char32_t> c = code_point_at(utf8, i, width);
    if (!c) {
      ++line.removed;
      continue;
    }
    if (is_line_break(*c)) {
      // CR LF is one line break.
      if (*c == U'\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') ++width;
      ++line.line_breaks;
      ++pending_breaks;
      continue;
    }
    if (*c == U'\t') {
      ++line.tabs;
      c = U' ';
    } else if (is_control(*c)) {
      ++line.removed;
      continue;
    }
    line.text.append(pending_breaks, ' ');
    pending_breaks = 0;
    append_utf8(line.text, *c);
  }
  return line;
}

std::string without_nul(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '\0') out.push_back(c);
  }
  return out;
}

std::size_t count_nul(std::string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\0'));
}

std::string_view cut_trailing_nuls(std::string_view text) {
  std::size_t end = text.find_last_not_of('\0');
  return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

}  // namespace kestro
