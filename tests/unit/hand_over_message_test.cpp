#include "shell/services/hand_over_message.hpp"

#include <gtest/gtest.h>

namespace kestro {
namespace {

TEST(HandOverMessage, RoundTripsArgumentsAndDirectory) {
  HandOver sent{{"/usr/bin/kestro", "--autostart", "two words", "\"quoted\"\n"}, "/home/ana/dir"};
  std::string line = encode_hand_over(sent);
  ASSERT_EQ(line.back(), '\n');
  EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line";
  auto received = decode_hand_over(line.substr(0, line.size() - 1));
  ASSERT_TRUE(received.ok()) << received.error();
  EXPECT_EQ(received.value().args, sent.args);
  EXPECT_EQ(received.value().working_dir, sent.working_dir);
}

TEST(HandOverMessage, RefusesAnyOtherShape) {
  for (const char* line : {"", "[]", "{}", R"({"args": "x", "cwd": "/"})",
                           R"({"args": [1], "cwd": "/"})", R"({"args": [], "cwd": 5})",
                           R"({"args": [[[[["x"]]]]], "cwd": "/"})", "{\"args\": [], \"cwd\""}) {
    EXPECT_FALSE(decode_hand_over(line).ok()) << line;
  }
}

}  // namespace
}  // namespace kestro
