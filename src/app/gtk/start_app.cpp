#include "app/start_app.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>

#include "app/command_router.hpp"
#include "app/config_thread.hpp"
#include "app/second_instance.hpp"
#include "app/setup_app.hpp"
#include "commands/hotkey_dispatch.hpp"
#include "commands/window_events.hpp"
#include "manifest/manifest.hpp"
#include "shell/embedded_assets.hpp"
#include "shell/gtk/gtk_clipboard.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "shell/gtk/test_control/test_control.hpp"
#include "shell/services/services.hpp"

namespace kestro {
namespace {

constexpr int kFatalExitCode = 101;

[[noreturn]] void fatal(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  std::exit(kFatalExitCode);
}

void require(Result<void> registered) {
  if (!registered) fatal("error while registering a shell service: " + registered.error());
}

}  // namespace

void start_app(int argc, char** argv) {
  GtkShellBuilder builder(argc, argv);

  require(builder.register_service(make_single_instance_service(
      handle_second_instance, std::vector<std::string>(argv, argv + argc))));
  require(builder.register_service(make_opener_service()));
  require(builder.register_service(make_updater_service()));
  require(builder.register_service(make_process_service()));
  require(builder.register_service(make_global_shortcut_service(
      [](AppHandle& app, const ShortcutEvent& event) { dispatch_hotkey_action(app, event); })));
  require(builder.register_service(make_clipboard_service(gtk_clipboard_put_text)));
  require(builder.register_service(make_http_service(transport_for_tests(make_curl_transport()))));
  require(builder.register_service(make_autostart_service({"--autostart"})));

  builder.register_setup_hook([](AppHandle& app) { return setup_app(app); });
  builder.register_window_event_hook([](AppHandle& app, ShellWindow& window, WindowEvent& event) {
    handle_window_event(app, window, event);
  });
  builder.register_command_handler(command_router);

  auto built = build_config_on_thread(build_manifest_shim, embedded_asset_table());
  if (auto* failure = std::get_if<ConfigThreadError>(&built)) fatal(failure->text);

  auto app = builder.build(std::move(std::get<AppContext>(built)));
  if (!app) fatal("error while running the application: " + app.error());

  auto code = app.value()->run();
  if (!code) fatal("error while running the application: " + code.error());
  std::exit(code.value());
}

}  // namespace kestro
