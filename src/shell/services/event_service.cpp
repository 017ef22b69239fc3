#include "core/json_args.hpp"
#include "shell/service_operations.hpp"
#include "shell/services/core_services.hpp"

namespace kestro {
namespace {

void reply_with(PageCall& call, const Result<void>& sent) {
  if (!sent) return call.reply.fail(sent.error());
  call.reply.ok(nullptr);
}

// One event call, its event name read and checked.
struct EventCall {
  EventHub& hub;
  PageCall& call;
  const ArgReader& args;
  const std::string& event;
  const Json& payload;
};

using EventOperation = ServiceOperation<void (*)(EventCall& e)>;
constexpr EventOperation kEventOperations[] = {
    {"event.listen",
     [](EventCall& e) {
       e.hub.listen(e.call.window_label, e.event, EventHub::Source::page_events);
       e.call.reply.ok(nullptr);
     }},
    {"event.unlisten",
     [](EventCall& e) {
       e.hub.unlisten(e.call.window_label, e.event, EventHub::Source::page_events);
       e.call.reply.ok(nullptr);
     }},
    {"event.emit", [](EventCall& e) { reply_with(e.call, e.hub.broadcast(e.event, e.payload)); }},
    {"event.emit_to",
     [](EventCall& e) {
       auto target = e.args.text("target");
       if (!target) return e.call.reply.fail(target.error());
       reply_with(e.call, e.hub.emit_to(target.value(), e.event, e.payload));
     }},
};

// Page-to-page and back-end-to-page events. The calling page is known from the bridge, so a page
// can only listen for itself.
class EventService : public ShellService {
 public:
  explicit EventService(EventHub& hub) : hub_(hub) {}
  std::string_view name() const override { return "event"; }
  Result<void> initialise(AppHandle& /*app*/) override { return success(); }

  void call(PageCall& call, const UrlScope& /*scope*/) override {
    ArgReader args(call.name, call.args);
    auto event = args.text("event");
    if (!event) return call.reply.fail(event.error());
    if (!valid_event_name(event.value())) {
      return call.reply.fail("invalid event name: " + event.value());
    }
    const Json payload = call.args.is_object() && call.args.contains("payload")
                             ? call.args["payload"]
                             : Json(nullptr);
    auto* operation = find_operation(kEventOperations, call.name);
    if (operation == nullptr) {
      return call.reply.fail(call.name + " is not an operation of the event service");
    }
    EventCall event_call{hub_, call, args, event.value(), payload};
    (*operation)(event_call);
  }

  std::vector<std::string_view> operations() const override {
    return operation_names(kEventOperations);
  }

 private:
  EventHub& hub_;
};

}  // namespace

std::unique_ptr<ShellService> make_event_service(EventHub& hub) {
  return std::make_unique<EventService>(hub);
}

}  // namespace kestro
