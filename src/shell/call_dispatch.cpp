#include "shell/call_dispatch.hpp"

namespace kestro {

std::string command_not_found_text(std::string_view name) {
  return "command " + std::string(name) + " not found";
}

void CallDispatcher::add_service(ShellService& service) {
  services_[std::string(service.name())] = &service;
}

void CallDispatcher::dispatch(PageCall& call, const CallOrigin& origin) {
  call.window_label = std::string(origin.window_label);
  // Nothing but the program's own pages may reach the back end at all.
  if (!origin.own_page) return call.reply.fail("Command " + call.name + " not allowed by ACL");
  if (router_ && router_(call)) return;

  // Only names of the form "service.operation" can be service operations.
  if (call.name.find('.') == std::string::npos) {
    return call.reply.fail(command_not_found_text(call.name));
  }
  auto admitted = permission_check(permissions_, call.name, origin);
  if (!admitted) return call.reply.fail(admitted.error());

  auto service = services_.find(service_of(call.name));
  if (service == services_.end()) return call.reply.fail(command_not_found_text(call.name));
  service->second->call(call, admitted.value());
}

void CallDispatcher::dispatch_message(std::string_view message, AppHandle& app,
                                      const CallOrigin& origin, CommandReply reply) {
  if (message.size() > kMaxCallBytes) {
    return reply.fail("page call refused: its arguments are larger than 32 MiB");
  }
  // One level more than a command's own arguments: the envelope.
  auto parsed = parse_json(message, kMaxJsonDepth + 1);
  if (!parsed) return reply.fail("page call refused: " + parsed.error());
  Json& envelope = parsed.value();
  if (!envelope.is_object() || !envelope.contains("cmd") || !envelope["cmd"].is_string()) {
    return reply.fail("page call refused: no command name");
  }
  PageCall call;
  call.name = envelope["cmd"].get<std::string>();
  if (auto args = envelope.find("args"); args != envelope.end()) call.args = std::move(*args);
  call.app = &app;
  call.reply = std::move(reply);
  dispatch(call, origin);
}

}  // namespace kestro
