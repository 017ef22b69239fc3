// Feeds arbitrary bytes to the page-call path exactly as the bridge delivers them: the message
// parser, the permission check, the router with its argument reader, and the services. Every
// input must be answered exactly once, without a crash or a hang.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/command_router.hpp"
#include "manifest/manifest.hpp"
#include "shell/call_dispatch.hpp"
#include "shell/fake/fake_app.hpp"
#include "shell/services/core_services.hpp"
#include "shell/services/http/http_transport.hpp"
#include "shell/services/services.hpp"

namespace {

// No network while fuzzing: every request fails at once, so each input is still answered
// before the harness counts the answers.
class NoNetwork : public kestro::HttpTransport {
 public:
  void start(std::uint64_t, kestro::HttpRequest, kestro::HttpCallbacks callbacks) override {
    callbacks.on_end(kestro::make_error("no network while fuzzing"));
  }
  void cancel(std::uint64_t) override {}
  void resume(std::uint64_t) override {}
};

// Longer than any delay the status windows ask for.
constexpr std::uint64_t kLongerThanAnyTimer = 60'000;

struct Harness {
  kestro::FakeApp app;
  kestro::PermissionList permissions = kestro::permission_list();
  kestro::EventHub hub{[](const std::string&, const std::string&, const std::string&) {}};
  kestro::CallDispatcher dispatcher{permissions, kestro::command_router};
  std::vector<std::unique_ptr<kestro::ShellService>> services;

  Harness() {
    app.add_window("main", 1);
    app.add_tray();
    services.push_back(kestro::make_app_info_service("fuzz"));
    services.push_back(kestro::make_event_service(hub));
    services.push_back(kestro::make_http_service(std::make_unique<NoNetwork>()));
    services.push_back(kestro::make_clipboard_service());
    for (auto& s : services) dispatcher.add_service(*s);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Harness harness;
  int answers = 0;
  kestro::CommandReply reply([&answers](kestro::CommandResult) { ++answers; });
  std::string_view message(reinterpret_cast<const char*>(data), size);
  const char* labels[] = {"main", "overlay", "review"};
  harness.dispatcher.dispatch_message(message, harness.app,
                                      kestro::CallOrigin{labels[size % 3], true}, std::move(reply));
  harness.app.run_tasks();
  // The status windows' timers run too, so that their work neither piles up across inputs nor
  // goes unexercised.
  harness.app.advance_ms(kLongerThanAnyTimer);
  harness.app.clear_records();
  if (answers != 1) std::abort();
  return 0;
}
