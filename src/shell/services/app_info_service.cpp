#include <map>

#include "core/json_args.hpp"
#include "shell/services/core_services.hpp"

namespace kestro {
namespace {

// One application-event listener: the page (window label) it belongs to and the event it hears.
struct AppListener {
  std::string label;
  std::string event;
};

// Program information for the pages: name, version and identifier of the built-in configuration;
// and listeners for the program's own events ("second-instance" and the like), delivered through
// the event hub like any event the page listens for.
class AppInfoService : public ShellService {
 public:
  AppInfoService(std::string shell_version, EventHub& hub)
      : shell_version_(std::move(shell_version)), hub_(hub) {}
  std::string_view name() const override { return "app"; }
  Result<void> initialise(AppHandle& /*app*/) override { return success(); }

  void call(PageCall& call, const UrlScope& /*scope*/) override {
    const Identity& id = call.app->context().config.identity;
    const std::string& op = call.name;
    if (op == "app.name") return call.reply.ok(id.product_name);
    if (op == "app.version") return call.reply.ok(id.version);
    if (op == "app.identifier") return call.reply.ok(id.identifier);
    if (op == "app.shell_version") return call.reply.ok(shell_version_);
    if (op == "app.bundle_type") return call.reply.ok(nullptr);  // not installed from a bundle
    if (op == "app.supports_multiple_windows") return call.reply.ok(true);
    if (op == "app.register_listener") return register_listener(call);
    if (op == "app.remove_listener") return remove_listener(call);
    call.reply.fail(op + " is not an operation of the app service");
  }

  // A reloaded page's listeners go with it (the hub forgets its names on its own).
  void page_replaced(std::string_view window_label) override {
    std::erase_if(listeners_, [&](const auto& entry) { return entry.second.label == window_label; });
  }

 private:
  void register_listener(PageCall& call) {
    auto event = ArgReader(call.name, call.args).text("event");
    if (!event) return call.reply.fail(event.error());
    if (!valid_event_name(event.value())) return call.reply.fail("invalid event name: " + event.value());
    const std::uint64_t id = next_id_++;
    listeners_.emplace(id, AppListener{call.window_label, event.value()});
    hub_.listen(call.window_label, event.value(), EventHub::Source::app_listeners);
    call.reply.ok(id);
  }

  // Only the page that registered a listener removes it; the page stops hearing the event once
  // none of its listeners is left for it.
  void remove_listener(PageCall& call) {
    auto id = ArgReader(call.name, call.args).u64("id");
    if (!id) return call.reply.fail(id.error());
    auto it = listeners_.find(id.value());
    if (it == listeners_.end() || it->second.label != call.window_label) {
      return call.reply.fail("listener " + std::to_string(id.value()) + " not found");
    }
    AppListener gone = std::move(it->second);
    listeners_.erase(it);
    if (!hears(gone.label, gone.event)) {
      hub_.unlisten(gone.label, gone.event, EventHub::Source::app_listeners);
    }
    call.reply.ok(nullptr);
  }

  bool hears(const std::string& label, const std::string& event) const {
    for (const auto& [id, listener] : listeners_) {
      if (listener.label == label && listener.event == event) return true;
    }
    return false;
  }

  std::string shell_version_;
  EventHub& hub_;
  std::map<std::uint64_t, AppListener> listeners_;
  std::uint64_t next_id_ = 1;
};

}  // namespace

std::unique_ptr<ShellService> make_app_info_service(std::string shell_version, EventHub& hub) {
  return std::make_unique<AppInfoService>(std::move(shell_version), hub);
}

}  // namespace kestro
