#pragma once
// The channel on which one page call is answered. It answers exactly once: later answers are
// dropped, and a reply destroyed without an answer sends an error so no page promise hangs.

#include <functional>
#include <memory>
#include <string>

#include "core/json.hpp"
#include "core/result.hpp"

namespace kestro {

using CommandResult = Result<Json>;

class CommandReply {
 public:
  using Sink = std::function<void(CommandResult)>;

  CommandReply() = default;
  explicit CommandReply(Sink sink) : sink_(std::make_unique<Sink>(std::move(sink))) {}
  CommandReply(CommandReply&&) noexcept = default;
  CommandReply& operator=(CommandReply&& other) noexcept;
  CommandReply(const CommandReply&) = delete;
  CommandReply& operator=(const CommandReply&) = delete;
  ~CommandReply();

  void send(CommandResult result);
  void ok(Json value) { send(CommandResult(std::move(value))); }
  void fail(std::string text) { send(CommandResult(Error{std::move(text)})); }
  bool answered() const { return sink_ == nullptr; }

 private:
  std::unique_ptr<Sink> sink_;
};

}  // namespace kestro
