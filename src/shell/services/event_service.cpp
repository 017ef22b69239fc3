#include "core/json_args.hpp"
#include "shell/services/core_services.hpp"

namespace kestro {
namespace {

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
    const std::string& op = call.name;
    if (op == "event.listen") {
      hub_.listen(call.window_label, event.value(), EventHub::Source::page_events);
      return call.reply.ok(nullptr);
    }
    if (op == "event.unlisten") {
      hub_.unlisten(call.window_label, event.value(), EventHub::Source::page_events);
      return call.reply.ok(nullptr);
    }
    if (op == "event.emit") return reply_with(call, hub_.broadcast(event.value(), payload));
    if (op == "event.emit_to") {
      auto target = args.text("target");
      if (!target) return call.reply.fail(target.error());
      return reply_with(call, hub_.emit_to(target.value(), event.value(), payload));
    }
    call.reply.fail(op + " is not an operation of the event service");
  }

 private:
  static void reply_with(PageCall& call, const Result<void>& sent) {
    if (!sent) return call.reply.fail(sent.error());
    call.reply.ok(nullptr);
  }

  EventHub& hub_;
};

}  // namespace

std::unique_ptr<ShellService> make_event_service(EventHub& hub) {
  return std::make_unique<EventService>(hub);
}

}  // namespace kestro
