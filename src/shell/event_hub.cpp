#include "shell/event_hub.hpp"

#include <vector>

namespace kestro {

bool valid_event_name(std::string_view name) {
  if (name.empty() || name.size() > 256) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_' || c == ':' || c == '/';
    if (!ok) return false;
  }
  return true;
}

void EventHub::listen(std::string_view label, std::string_view name) {
  std::lock_guard guard(lock_);
  auto it = listening_.find(label);
  if (it == listening_.end()) it = listening_.emplace(std::string(label), std::set<std::string, std::less<>>{}).first;
  it->second.emplace(name);
}

void EventHub::unlisten(std::string_view label, std::string_view name) {
  std::lock_guard guard(lock_);
  auto it = listening_.find(label);
  if (it == listening_.end()) return;
  if (auto n = it->second.find(name); n != it->second.end()) it->second.erase(n);
}

void EventHub::forget(std::string_view label) {
  std::lock_guard guard(lock_);
  if (auto it = listening_.find(label); it != listening_.end()) listening_.erase(it);
}

Result<void> EventHub::broadcast(std::string_view name, const Json& payload) {
  if (!valid_event_name(name)) return make_error("invalid event name: " + std::string(name));
  std::vector<std::string> targets;
  {
    std::lock_guard guard(lock_);
    for (const auto& [label, names] : listening_) {
      if (names.count(name) != 0) targets.push_back(label);
    }
  }
  std::string text = dump_json(payload);
  std::string event(name);
  for (const auto& label : targets) deliver_(label, event, text);
  return success();
}

Result<void> EventHub::emit_to(std::string_view label, std::string_view name, const Json& payload) {
  if (!valid_event_name(name)) return make_error("invalid event name: " + std::string(name));
  bool listening = false;
  {
    std::lock_guard guard(lock_);
    auto it = listening_.find(label);
    listening = it != listening_.end() && it->second.count(name) != 0;
  }
  if (listening) deliver_(std::string(label), std::string(name), dump_json(payload));
  return success();
}

}  // namespace kestro
