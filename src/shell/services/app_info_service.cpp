#include <map>

#include "core/json_args.hpp"
#include "shell/service_operations.hpp"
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

  void call(PageCall& call, const UrlScope& scope) override;
  std::vector<std::string_view> operations() const override;

  // A reloaded page's listeners go with it (the hub forgets its names on its own).
  void page_replaced(std::string_view window_label) override {
    std::erase_if(listeners_,
                  [&](const auto& entry) { return entry.second.label == window_label; });
  }

  const std::string& shell_version() const { return shell_version_; }

  void register_listener(PageCall& call) {
    auto event = ArgReader(call.name, call.args).text("event");
    if (!event) return call.reply.fail(event.error());
    if (!valid_event_name(event.value()))
      return call.reply.fail("invalid event name: " + event.value());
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

 private:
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

const Identity& identity(const PageCall& call) {
  return call.app->context().config.identity;
}

using AppOperation = ServiceOperation<void (*)(AppInfoService& service, PageCall& call)>;
constexpr AppOperation kAppOperations[] = {
    {"app.name",
     [](AppInfoService&, PageCall& call) { call.reply.ok(identity(call).product_name); }},
    {"app.version", [](AppInfoService&, PageCall& call) { call.reply.ok(identity(call).version); }},
    {"app.identifier",
     [](AppInfoService&, PageCall& call) { call.reply.ok(identity(call).identifier); }},
    {"app.shell_version",
     [](AppInfoService& service, PageCall& call) { call.reply.ok(service.shell_version()); }},
    // Not installed from a bundle.
    {"app.bundle_type", [](AppInfoService&, PageCall& call) { call.reply.ok(nullptr); }},
    {"app.supports_multiple_windows", [](AppInfoService&, PageCall& call) { call.reply.ok(true); }},
    {"app.register_listener",
     [](AppInfoService& service, PageCall& call) { service.register_listener(call); }},
    {"app.remove_listener",
     [](AppInfoService& service, PageCall& call) { service.remove_listener(call); }},
};

void AppInfoService::call(PageCall& call, const UrlScope& /*scope*/) {
  if (auto* answer = find_operation(kAppOperations, call.name)) return (*answer)(*this, call);
  call.reply.fail(call.name + " is not an operation of the app service");
}

std::vector<std::string_view> AppInfoService::operations() const {
  return operation_names(kAppOperations);
}

}  // namespace

std::unique_ptr<ShellService> make_app_info_service(std::string shell_version, EventHub& hub) {
  return std::make_unique<AppInfoService>(std::move(shell_version), hub);
}

}  // namespace kestro
