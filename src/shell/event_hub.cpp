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

void EventHub::listen(std::string_view label, std::string_view name, Source source) {
  std::lock_guard guard(lock_);
  auto page = listening_.find(label);
  if (page == listening_.end()) page = listening_.emplace(std::string(label), Names{}).first;
  auto entry = page->second.find(name);
  if (entry == page->second.end()) entry = page->second.emplace(std::string(name), 0U).first;
  entry->second |= static_cast<unsigned>(source);
}

void EventHub::unlisten(std::string_view label, std::string_view name, Source source) {
  std::lock_guard guard(lock_);
  auto page = listening_.find(label);
  if (page == listening_.end()) return;
  auto entry = page->second.find(name);
  if (entry == page->second.end()) return;
  entry->second &= ~static_cast<unsigned>(source);
  if (entry->second == 0) page->second.erase(entry);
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
      if (names.find(name) != names.end()) targets.push_back(label);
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
    listening = it != listening_.end() && it->second.find(name) != it->second.end();
  }
  if (listening) deliver_(std::string(label), std::string(name), dump_json(payload));
  return success();
}

}  // namespace kestro
