// Feeds arbitrary bytes to the page-call path exactly as the bridge delivers them: the message
// parser, the permission check, the router with its argument reader, and the services. Every
// service the program registers is here, as the GTK shell builds and initialises them; where a
// real one would reach the desktop, the network or files outside a temporary folder, its port
// is a fake. Every input must be answered exactly once, without a crash or a hang.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "app/command_router.hpp"
#include "commands/accelerator.hpp"
#include "commands/hotkey_dispatch.hpp"
#include "manifest/manifest.hpp"
#include "shell/call_dispatch.hpp"
#include "shell/fake/fake_app.hpp"
#include "shell/fake/fake_page_windows.hpp"
#include "shell/services/core_services.hpp"
#include "shell/services/global_shortcut_service.hpp"
#include "shell/services/http/http_transport.hpp"
#include "shell/services/offered/offered_services.hpp"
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

// No X server: every combination can be held, and no key is ever pressed.
class NoKeyboard : public kestro::KeyGrabber {
 public:
  kestro::Result<void> start(Sink) override { return kestro::success(); }
  kestro::Result<void> grab(const kestro::ArmedHotkey& combination) override {
    grabbed_.insert(combination.id);
    return kestro::success();
  }
  void ungrab(const kestro::ArmedHotkey& combination) override { grabbed_.erase(combination.id); }

 private:
  std::set<std::uint32_t> grabbed_;
};

// What the updater, the log-in launch entry and the single-instance lock write goes here, and
// goes with the process.
struct TemporaryFolder {
  std::string path;
  TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestro-fuzz.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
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
  TemporaryFolder folder;  // first: it goes last
  kestro::FakeApp app;
  kestro::PermissionList permissions = kestro::permission_list();
  kestro::EventHub hub{[](const std::string&, const std::string&, const std::string&) {}};
  kestro::CallDispatcher dispatcher{permissions, kestro::command_router};
  std::shared_ptr<kestro::FakePageWindows> windows = std::make_shared<kestro::FakePageWindows>();
  std::vector<std::unique_ptr<kestro::ShellService>> services;  // registered, then initialised
  std::vector<std::unique_ptr<kestro::ShellService>> core_services;

  Harness() {
    app.add_window("main", 1);
    app.add_tray();
    app.mutable_context().config.identity = kestro::app_identity();
    app.mutable_context().config.updater = kestro::updater_settings();
    for (const char* label : {"main", "overlay", "review"}) {
      kestro::PageWindowState state;
      state.view_size = kestro::LogicalSize{400, 300};
      state.view_position = kestro::LogicalPoint{};
      state.resizable = state.maximizable = std::string_view(label) == "main";
      windows->add(label, state);
    }

    // In the order the program registers them.
    setenv("XDG_RUNTIME_DIR", folder.path.c_str(), 1);
    services.push_back(kestro::make_single_instance_service(
        [](kestro::AppHandle&, const std::vector<std::string>&, const std::string&) {},
        {"kestro"}));
    services.push_back(kestro::make_opener_service(
        [](const std::vector<std::string>&) { return kestro::success(); }));
    kestro::UpdaterOptions updater;
    updater.install_path = folder.path + "/kestro";
    updater.platform = "linux-x86_64";
    updater.download_parent = folder.path;
    services.push_back(kestro::make_updater_service(updater, std::make_unique<NoNetwork>()));
    services.push_back(kestro::make_process_service(std::make_shared<kestro::RelaunchRequest>()));
    auto shortcuts = std::make_unique<kestro::GlobalShortcutService>(
        [](kestro::AppHandle& owner, const kestro::ShortcutEvent& event) {
          kestro::dispatch_hotkey_action(owner, event);
        },
        std::make_unique<NoKeyboard>(), kestro::parse_accelerator);
    app.use_shortcut_service(shortcuts.get());
    services.push_back(std::move(shortcuts));
    services.push_back(
        kestro::make_clipboard_service([](std::string_view) { return kestro::success(); }));
    services.push_back(kestro::make_http_service(std::make_unique<NoNetwork>()));
    services.push_back(kestro::make_autostart_service(
        kestro::AutostartPlace{folder.path + "/config", "/opt/kestro/kestro"}, {"--autostart"}));

    // The shell's own, as the GTK shell makes them.
    core_services.push_back(kestro::make_app_info_service("fuzz", hub));
    core_services.push_back(kestro::make_event_service(hub));
    core_services.push_back(kestro::make_window_service(windows));
    core_services.push_back(kestro::make_resources_service([this] {
      std::vector<kestro::ResourceHolder*> holders;
      for (auto* list : {&services, &core_services}) {
        for (auto& service : *list) {
          if (auto* holder = dynamic_cast<kestro::ResourceHolder*>(service.get()))
            holders.push_back(holder);
        }
      }
      return holders;
    }));
    core_services.push_back(kestro::make_path_service(fixed_directories));
    core_services.push_back(kestro::make_webview_service(windows));
    // Small limits: a fuzzed path may name any file, and held images must not pile up.
    auto images = std::make_shared<kestro::ImageStore>(kestro::ImageLimits{
        .max_pixels = 4096, .max_encoded_bytes = 64 * 1024, .max_held_bytes = 1 << 20});
    core_services.push_back(kestro::make_image_service(fake_decode, images));
    // Menus pop up nowhere; their choices and tray clicks are not fuzzed, only the calls.
    kestro::MenuPorts ports;
    ports.popup = [](std::string_view, const kestro::TrayMenu&, std::optional<kestro::MenuPoint>,
                     std::function<void(std::string_view)>) { return kestro::success(); };
    auto menus =
        std::make_shared<kestro::PageMenus>(ports, images, kestro::MenuLimits{.max_nodes = 256});
    core_services.push_back(kestro::make_menu_service(menus));
    core_services.push_back(kestro::make_tray_service(
        [](kestro::AppHandle&, kestro::TrayIconSetup) {
          return std::make_unique<kestro::FakeTray>();
        },
        menus));

    for (auto& service : core_services) dispatcher.add_service(*service);
    for (auto& service : services) {
      dispatcher.add_service(*service);
      if (!service->initialise(app)) std::abort();
    }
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
