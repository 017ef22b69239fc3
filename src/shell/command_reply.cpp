#include "shell/command_reply.hpp"

namespace kestro {

CommandReply& CommandReply::operator=(CommandReply&& other) noexcept {
  if (this != &other) {
    if (sink_) fail("command ended without an answer");
    sink_ = std::move(other.sink_);
  }
  return *this;
}

CommandReply::~CommandReply() {
  if (sink_) fail("command ended without an answer");
}

void CommandReply::send(CommandResult result) {
  if (!sink_) return;
  auto sink = std::move(sink_);
  (*sink)(std::move(result));
}

}  // namespace kestro
