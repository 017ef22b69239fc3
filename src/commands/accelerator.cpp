#include "commands/accelerator.hpp"

#include <array>
#include <string>

#include "core/text.hpp"

namespace kestro {
namespace {

struct KeyToken {
  std::string_view token;
  std::uint8_t code;
};

// The keys that are not in a run of letters, digits, numpad digits or function keys.
constexpr std::array<KeyToken, 25> kNamedKeys{{
    {"`", 0},       {"\\", 1},         {"[", 2},      {"]", 3},       {",", 4},
    {"=", 15},      {"-", 45},         {".", 46},     {"'", 47},      {";", 48},
    {"/", 49},      {"backspace", 52}, {"enter", 57}, {"space", 62},  {"tab", 63},
    {"delete", 72}, {"end", 73},       {"home", 75},  {"insert", 76}, {"pagedown", 77},
    {"pageup", 78}, {"down", 79},      {"left", 80},  {"right", 81},  {"up", 82},
}};

// A run of tokens with a common prefix and a numbered tail: "f1" … "f12", "num0" … "num9".
std::optional<std::uint8_t> numbered(std::string_view token, std::string_view prefix, int first,
                                     int last, std::uint8_t first_code) {
  if (token.size() <= prefix.size() || token.substr(0, prefix.size()) != prefix) {
    return std::nullopt;
  }
  std::string_view digits = token.substr(prefix.size());
  if (digits.size() > 2 || (digits.size() == 2 && digits[0] == '0')) return std::nullopt;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < first || value > last) return std::nullopt;
  return static_cast<std::uint8_t>(first_code + (value - first));
}

}  // namespace

std::optional<std::uint32_t> accelerator_modifier(std::string_view token) {
  if (token == "ctrl" || token == "control") return kModControl;
  if (token == "alt") return kModAlt;
  if (token == "shift") return kModShift;
  if (token == "win" || token == "cmd" || token == "meta" || token == "super") return kModSuper;
  return std::nullopt;
}

std::optional<std::uint8_t> accelerator_key(std::string_view token) {
  if (token.size() == 1) {
    char c = token[0];
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(5 + (c - '0'));
    if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(19 + (c - 'a'));
  }
  for (const KeyToken& key : kNamedKeys) {
    if (key.token == token) return key.code;
  }
  if (auto f = numbered(token, "f", 1, 12, 160)) return f;
  return numbered(token, "num", 0, 9, 84);
}

std::optional<ArmedHotkey> parse_accelerator(std::string_view text) {
  std::uint32_t modifiers = 0;
  std::optional<std::uint8_t> key;
  std::size_t start = 0;
  for (;;) {
    std::size_t plus = text.find('+', start);
    std::string_view segment =
        text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
    std::string token = to_lower_unicode(trim_unicode_space(segment));
    if (auto bit = accelerator_modifier(token)) {
      modifiers |= *bit;
    } else {
      key = accelerator_key(token);  // anything that is not a key, "" included, clears it
    }
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  if (!key) return std::nullopt;
  return ArmedHotkey{modifiers, combination_id(modifiers, *key), *key};
}

}  // namespace kestro
