// Feeds arbitrary bytes to the page-call path exactly as the bridge delivers them: the message
// parser, the permission check, the router with its argument reader, and the services. Every
// input must be answered exactly once, without a crash or a hang.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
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

// The real decoder is GdkPixbuf's, outside the fuzzed core: this one answers a 1 x 1 image for
// bytes that start like a PNG and an error for everything else.
kestro::Result<kestro::RgbaImage> fake_decode(std::string_view encoded, std::uint64_t /*max*/) {
  if (!encoded.starts_with("\x89PNG")) return kestro::make_error("unsupported image format");
  return kestro::RgbaImage{1, 1, {1, 2, 3, 4}};
}

kestro::DirectoryEnvironment fixed_directories(std::string identifier) {
  kestro::DirectoryEnvironment env;
  env.home = "/home/fuzz";
  env.variable = [](std::string_view name) -> std::optional<std::string> {
    if (name == "XDG_RUNTIME_DIR") return "/run/user/1000";
    return std::nullopt;
  };
  env.user_dirs_file = "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n";
  env.identifier = std::move(identifier);
  env.resource_dir = "/opt/kestro";
  return env;
}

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
    services.push_back(kestro::make_app_info_service("fuzz", hub));
    services.push_back(kestro::make_event_service(hub));
    services.push_back(kestro::make_http_service(std::make_unique<NoNetwork>()));
    services.push_back(kestro::make_clipboard_service());
    services.push_back(kestro::make_path_service(fixed_directories));
    // Small limits: a fuzzed path may name any file, and held images must not pile up.
    auto images = std::make_shared<kestro::ImageStore>(kestro::ImageLimits{
        .max_pixels = 4096, .max_encoded_bytes = 64 * 1024, .max_held_bytes = 1 << 20});
    services.push_back(kestro::make_image_service(fake_decode, images));
    // Menus pop up nowhere; their choices and tray clicks are not fuzzed, only the calls.
    kestro::MenuPorts ports;
    ports.popup = [](std::string_view, const kestro::TrayMenu&, std::optional<kestro::MenuPoint>,
                     std::function<void(std::string_view)>) { return kestro::success(); };
    auto menus = std::make_shared<kestro::PageMenus>(ports, images, kestro::MenuLimits{.max_nodes = 256});
    services.push_back(kestro::make_menu_service(menus));
    services.push_back(kestro::make_tray_service(
        [](kestro::AppHandle&, kestro::TrayIconSetup) { return std::make_unique<kestro::FakeTray>(); },
        menus));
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
