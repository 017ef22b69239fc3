#include "core/json_args.hpp"

#include <gtest/gtest.h>

namespace kestro {
namespace {

Json parsed(const char* text) {
  return parse_json(text).value();
}

// How each type reads each kind of JSON value: an accepted value, or a failure whose text names
// the key and the command.
TEST(ArgReader, IntegersAcceptOnlyWholeNumbersInRange) {
  struct Case {
    const char* json;
    bool i64_ok;
    bool u64_ok;
  };
  const Case cases[] = {
      {R"({"k": 0})", true, true},
      {R"({"k": -1})", true, false},
      {R"({"k": 9223372036854775807})", true, true},
      {R"({"k": -9223372036854775808})", true, false},
      {R"({"k": 9223372036854775808})", false, true},
      {R"({"k": 18446744073709551615})", false, true},
      {R"({"k": 18446744073709551616})", false, false},  // past u64: a float
      {R"({"k": 1.5})", false, false},
      {R"({"k": 1.0})", false, false},  // float form of a whole number
      {R"({"k": 1e3})", false, false},
      {R"({"k": "12"})", false, false},
      {R"({"k": true})", false, false},
      {R"({"k": [1]})", false, false},
  };
  for (const auto& c : cases) {
    Json args = parsed(c.json);
    ArgReader r("cmd", args);
    EXPECT_EQ(r.i64("k").ok(), c.i64_ok) << c.json;
    EXPECT_EQ(r.u64("k").ok(), c.u64_ok) << c.json;
    EXPECT_EQ(r.optional_i64("k").ok(), c.i64_ok) << c.json;
    EXPECT_EQ(r.optional_u64("k").ok(), c.u64_ok) << c.json;
  }
}

TEST(ArgReader, ExtremeValuesKeepTheirExactValue) {
  Json args = parsed(R"({"a": -9223372036854775808, "b": 18446744073709551615})");
  ArgReader r("cmd", args);
  EXPECT_EQ(r.i64("a").value(), INT64_MIN);
  EXPECT_EQ(r.u64("b").value(), UINT64_MAX);
}

TEST(ArgReader, AbsentAndNullFollowTheTypeTable) {
  Json args = parsed(R"({"n": null})");
  ArgReader r("cmd", args);
  for (const char* key : {"n", "missing"}) {
    EXPECT_FALSE(r.text(key).ok()) << key;
    EXPECT_FALSE(r.i64(key).ok()) << key;
    EXPECT_FALSE(r.u64(key).ok()) << key;
    EXPECT_FALSE(r.number(key).ok()) << key;
    EXPECT_FALSE(r.boolean(key).ok()) << key;
    EXPECT_FALSE(r.optional_text(key).value().has_value()) << key;
    EXPECT_FALSE(r.optional_i64(key).value().has_value()) << key;
    EXPECT_FALSE(r.optional_u64(key).value().has_value()) << key;
    EXPECT_FALSE(r.flag(key).value()) << key;
  }
}

TEST(ArgReader, FlagsAndBooleansTakeOnlyBooleans) {
  Json args = parsed(R"({"t": true, "f": false, "s": "true", "one": 1})");
  ArgReader r("cmd", args);
  EXPECT_TRUE(r.flag("t").value());
  EXPECT_FALSE(r.flag("f").value());
  EXPECT_FALSE(r.flag("s").ok());
  EXPECT_FALSE(r.flag("one").ok());
  EXPECT_TRUE(r.boolean("t").value());
  EXPECT_FALSE(r.boolean("one").ok());
}

TEST(ArgReader, NumberTakesAnyJsonNumber) {
  Json args = parsed(R"({"i": 3, "f": 2.5, "big": 1e300, "neg": -7, "s": "1"})");
  ArgReader r("cmd", args);
  EXPECT_DOUBLE_EQ(r.number("i").value(), 3.0);
  EXPECT_DOUBLE_EQ(r.number("f").value(), 2.5);
  EXPECT_DOUBLE_EQ(r.number("big").value(), 1e300);
  EXPECT_DOUBLE_EQ(r.number("neg").value(), -7.0);
  EXPECT_FALSE(r.number("s").ok());
}

TEST(ArgReader, NonObjectArgumentsMakeEveryKeyAbsent) {
  for (const char* text : {"null", "[1,2]", "\"text\"", "42", "true"}) {
    Json args = parsed(text);
    ArgReader r("cmd", args);
    EXPECT_FALSE(r.text("k").ok()) << text;
    EXPECT_FALSE(r.flag("k").value()) << text;
    EXPECT_FALSE(r.optional_text("k").value().has_value()) << text;
  }
}

TEST(ArgReader, ErrorsNameKeyCommandAndReason) {
  Json args = parsed(R"({"targetHwnd": "12"})");
  ArgReader r("write_and_paste_to_app", args);
  std::string wrong = r.i64("targetHwnd").error();
  EXPECT_NE(wrong.find("targetHwnd"), std::string::npos) << wrong;
  EXPECT_NE(wrong.find("write_and_paste_to_app"), std::string::npos) << wrong;
  EXPECT_NE(wrong.find("signed 64-bit integer"), std::string::npos) << wrong;
  EXPECT_NE(wrong.find("a string"), std::string::npos) << wrong;

  std::string missing = r.text("text").error();
  EXPECT_NE(missing.find("`text`"), std::string::npos) << missing;
  EXPECT_NE(missing.find("missing"), std::string::npos) << missing;
}

TEST(ParseJson, RefusesDeepNestingAndMalformedText) {
  std::string deep(100, '[');
  deep += std::string(100, ']');
  EXPECT_FALSE(parse_json(deep).ok());
  EXPECT_TRUE(parse_json(deep, 200).ok());
  // Brackets inside strings do not count.
  EXPECT_TRUE(parse_json("{\"k\": \"" + std::string(1000, '[') + "\"}").ok());
  EXPECT_FALSE(parse_json("{\"k\": ").ok());
  EXPECT_FALSE(parse_json("").ok());
}

}  // namespace
}  // namespace kestro
