#pragma once
// Named events between the back end and the pages. Each page tells which event names it listens
// to; an event goes to every page listening for it (or to one target page), as JSON text.

#include <functional>
#include <map>
#include <mutex>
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

  // Who made a page listen: its own event.listen, or its application-event listeners. Each
  // source starts and ends its own listening; the page hears the event while either listens.
  enum class Source : unsigned { page_events = 1, app_listeners = 2 };

  void listen(std::string_view label, std::string_view name, Source source);
  void unlisten(std::string_view label, std::string_view name, Source source);
  // A page that reloads forgets its listeners.
  void forget(std::string_view label);

  Result<void> broadcast(std::string_view name, const Json& payload);
  Result<void> emit_to(std::string_view label, std::string_view name, const Json& payload);

 private:
  std::mutex lock_;
  // Page label -> event name -> the sources listening, as Source bits.
  using Names = std::map<std::string, unsigned, std::less<>>;
  std::map<std::string, Names, std::less<>> listening_;
  Deliver deliver_;
};

// Event names are hyphenated words of letters, digits, "-", "_", ":" and "/".
bool valid_event_name(std::string_view name);

}  // namespace kestro
