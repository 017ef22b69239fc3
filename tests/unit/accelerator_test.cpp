#include "commands/accelerator.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kestro {
namespace {

struct GrammarCase {
  std::string text;
  std::optional<std::uint32_t> modifiers;  // none: no key
  std::uint8_t key_code = 0;
};

TEST(AcceleratorGrammar, ParsesEveryDocumentedForm) {
  const std::uint32_t ctrl_alt = kModControl | kModAlt;
  const GrammarCase cases[] = {
      {"Ctrl+Alt+1", ctrl_alt, 6},
      {"1+ctrl", kModControl, 6},
      {"Ctrl+A+B", kModControl, 20},    // a later key replaces an earlier one
      {"Ctrl+Foo+A", kModControl, 19},  // an unknown token clears the key, a later one sets it
      {"Ctrl+A+Foo", std::nullopt},     // ... and one after the key leaves none
      {"Ctrl+Alt", std::nullopt},
      {"", std::nullopt},
      {"Ctrl++", std::nullopt},  // "+" is a separator, never a key
      {"Ctrl+Esc", std::nullopt},
      {"Ctrl+Foo+1", kModControl, 6},
      {"Ctrl+1+Foo", std::nullopt},
      {"ctrl + ALT + z", ctrl_alt, 44},
      {"Control+Shift+Alt+Alt+x", ctrl_alt | kModShift, 42},  // a repeated modifier changes nothing
      {"Win+Space", kModSuper, 62},
      {"Meta+Space", kModSuper, 62},
      {"Cmd+Space", kModSuper, 62},
      {"super+space", kModSuper, 62},
      {"F9", 0u, 168},  // a bare key is a combination
      {"A", 0u, 19},
      {"f10", 0u, 169},
      {"F12", 0u, 171},
      {"F13", std::nullopt},
      {"F01", std::nullopt},
      {"num5", 0u, 89},
      {"Num0+Ctrl", kModControl, 84},
      {"num10", std::nullopt},
      {"b", 0u, 20},
      {"Alt+`", kModAlt, 0},
      {"Alt+\\", kModAlt, 1},
      {"Alt+[", kModAlt, 2},
      {"Alt+]", kModAlt, 3},
      {"Alt+,", kModAlt, 4},
      {"Alt+=", kModAlt, 15},
      {"Alt+-", kModAlt, 45},
      {"Alt+.", kModAlt, 46},
      {"Alt+'", kModAlt, 47},
      {"Alt+;", kModAlt, 48},
      {"Alt+/", kModAlt, 49},
      {"Ctrl+Backspace", kModControl, 52},
      {"Ctrl+Enter", kModControl, 57},
      {"Ctrl+Tab", kModControl, 63},
      {"Ctrl+Delete", kModControl, 72},
      {"Ctrl+End", kModControl, 73},
      {"Ctrl+Home", kModControl, 75},
      {"Ctrl+Insert", kModControl, 76},
      {"Ctrl+PageDown", kModControl, 77},
      {"Ctrl+PageUp", kModControl, 78},
      {"Ctrl+Down", kModControl, 79},
      {"Ctrl+Left", kModControl, 80},
      {"Ctrl+Right", kModControl, 81},
      {"Ctrl+Up", kModControl, 82},
      {"Ctrl+Page Up", std::nullopt},                // the name has no blank
      {"\u00a0Ctrl\u3000+\tAlt +9 ", ctrl_alt, 14},  // Unicode white space is trimmed
      {"Ctrl+\u212a", kModControl, 29},              // the Kelvin sign lower-cases to "k"
      {"Ctrl+\xff", std::nullopt},                   // not UTF-8
      {"Ctrl+\u00e9", std::nullopt},
  };
  for (const GrammarCase& c : cases) {
    auto parsed = parse_accelerator(c.text);
    if (!c.modifiers) {
      EXPECT_FALSE(parsed.has_value()) << c.text;
      continue;
    }
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(parsed->modifiers, *c.modifiers) << c.text;
    EXPECT_EQ(parsed->key_code, c.key_code) << c.text;
    EXPECT_EQ(parsed->id, combination_id(*c.modifiers, c.key_code)) << c.text;
  }
}

TEST(AcceleratorGrammar, CombinationIdsMatchTheDocumentedValues) {
  EXPECT_EQ(parse_accelerator("Ctrl+Alt+1")->id, 0x00090006u);
  EXPECT_EQ(parse_accelerator("ctrl + ALT + z")->id, 0x0009002Cu);
  EXPECT_EQ(parse_accelerator("Win+Space")->id, 0x2000003Eu);
}

TEST(AcceleratorGrammar, EveryKeyCodeIsBelowTheEmptySlotMarker) {
  for (const char* token : {"`", "z", "9", "up", "num9", "f12", "pageup"}) {
    ASSERT_TRUE(accelerator_key(token).has_value()) << token;
    EXPECT_LT(*accelerator_key(token), kNoKeyCode) << token;
  }
}

}  // namespace
}  // namespace kestro
