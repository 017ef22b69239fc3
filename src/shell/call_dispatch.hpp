#pragma once
// Routes one page call: the program's own commands first, then the shell services' operations
// that the permission list admits. Every call is answered exactly once.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "shell/shell.hpp"

namespace kestro {

// Larger argument documents are refused before they are parsed.
inline constexpr std::size_t kMaxCallBytes = 32u * 1024u * 1024u;

class CallDispatcher {
 public:
  CallDispatcher(const PermissionList& permissions, CommandHandler router)
      : permissions_(permissions), router_(std::move(router)) {}

  // The dispatcher does not own the services; they outlive it.
  void add_service(ShellService& service);

  void dispatch(PageCall& call, const CallOrigin& origin);

  // Parses the bridge's message text {"cmd": name, "args": value} into the call, then dispatches.
  void dispatch_message(std::string_view message, AppHandle& app, const CallOrigin& origin,
                        CommandReply reply);

 private:
  const PermissionList& permissions_;
  CommandHandler router_;
  std::map<std::string, ShellService*, std::less<>> services_;
};

std::string command_not_found_text(std::string_view name);

}  // namespace kestro
