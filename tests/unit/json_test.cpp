#include "core/json.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kestro {
namespace {

std::string nested(std::size_t depth, const std::string& inner = "0") {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += (i % 2 == 0) ? "[" : "{\"k\":";
  text += inner;
  for (std::size_t i = depth; i > 0; --i) text += ((i - 1) % 2 == 0) ? "]" : "}";
  return text;
}

TEST(ParseJsonDepth, ObjectsAndArraysCountAlikeUpToTheLimit) {
  struct Case {
    std::size_t depth;
    std::size_t limit;
    bool accepted;
  } cases[] = {
      {64, 64, true}, {65, 64, false}, {65, 65, true}, {66, 65, false}, {1, 1, true}, {2, 1, false},
  };
  for (const auto& c : cases) {
    auto parsed = parse_json(nested(c.depth), c.limit);
    EXPECT_EQ(parsed.ok(), c.accepted) << "depth " << c.depth << " limit " << c.limit;
    if (!c.accepted) {
      EXPECT_EQ(parsed.error(), "JSON nested deeper than " + std::to_string(c.limit) + " levels");
    }
  }
}

TEST(ParseJsonDepth, TooDeepIsToldEvenWhenTheTextBreaksOffLater) {
  // A hostile page need not send well-formed text: the depth is what is refused.
  auto parsed = parse_json(std::string(100, '[') + "1,,", 64);
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error(), "JSON nested deeper than 64 levels");
  EXPECT_EQ(parse_json("[[1,,]]", 64).error(), "malformed JSON");
}

TEST(ParseJsonDepth, ALargeArgumentArrivesWhole) {
  std::string text(1 << 20, 'x');
  text[100] = '"';  // an escaped quote inside the string
  std::string escaped;
  for (char c : text) {
    if (c == '"') escaped += '\\';
    escaped += c;
  }
  auto parsed =
      parse_json("{\"cmd\":\"write_clipboard_text\",\"args\":{\"text\":\"" + escaped + "\"}}");
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(parsed.value()["args"]["text"].get<std::string>(), text);
}

}  // namespace
}  // namespace kestro
