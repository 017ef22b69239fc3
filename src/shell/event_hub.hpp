#pragma once
// Named events between the back end and the pages. Each page tells which event names it listens
// to; an event goes to every page listening for it (or to one target page), as JSON text.

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"

namespace kestro {

class EventHub {
 public:
  // Hands one event to one page; called with no lock held.
  using Deliver = std::function<void(const std::string& label, const std::string& name,
                                     const std::string& payload_json)>;

  explicit EventHub(Deliver deliver) : deliver_(std::move(deliver)) {}

  void listen(std::string_view label, std::string_view name);
  void unlisten(std::string_view label, std::string_view name);
  // A page that reloads forgets its listeners.
  void forget(std::string_view label);

  Result<void> broadcast(std::string_view name, const Json& payload);
  Result<void> emit_to(std::string_view label, std::string_view name, const Json& payload);

 private:
  std::mutex lock_;
  std::map<std::string, std::set<std::string, std::less<>>, std::less<>> listening_;
  Deliver deliver_;
};

// Event names are hyphenated words of letters, digits, "-", "_", ":" and "/".
bool valid_event_name(std::string_view name);

}  // namespace kestro
