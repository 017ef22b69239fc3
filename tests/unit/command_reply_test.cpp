#include "shell/command_reply.hpp"

#include <gtest/gtest.h>

namespace kestro {
namespace {

TEST(CommandReply, AnswersExactlyOnce) {
  std::vector<std::string> sent;
  {
    CommandReply reply(
        [&sent](CommandResult r) { sent.push_back(r ? r.value().dump() : r.error()); });
    reply.ok(1);
    reply.ok(2);
    reply.fail("late");
    EXPECT_TRUE(reply.answered());
  }
  EXPECT_EQ(sent, std::vector<std::string>{"1"});
}

TEST(CommandReply, AReplyDroppedUnansweredStillAnswers) {
  std::vector<std::string> sent;
  {
    CommandReply reply([&sent](CommandResult r) { sent.push_back(r ? "ok" : r.error()); });
    CommandReply moved = std::move(reply);
  }
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], "command ended without an answer");
}

}  // namespace
}  // namespace kestro
