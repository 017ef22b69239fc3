#include "app/start_app.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>

#include "app/command_router.hpp"
#include "app/config_thread.hpp"
#include "app/gtk/compose_services.hpp"
#include "app/second_instance.hpp"
#include "app/setup_app.hpp"
#include "commands/accelerator.hpp"
#include "commands/hotkey_dispatch.hpp"
#include "commands/window_events.hpp"
#include "manifest/manifest.hpp"
#include "platform/posix/fatal_signal_trace.hpp"
#include "platform/posix/files.hpp"
#include "platform/posix/freed_memory.hpp"
#include "platform/posix/open_files_limit.hpp"
#include "platform/posix/processes.hpp"
#include "platform/x11/x11_desktop.hpp"
#include "shell/embedded_assets.hpp"
#include "shell/gtk/gtk_clipboard.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "shell/gtk/test_control/test_control.hpp"
#include "shell/services/services.hpp"
#include "shell/services/updater/update_manifest.hpp"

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
  // Before any thread starts: a crash on any of them then leaves its line in the log.
  install_fatal_signal_trace();
  // Early, so that every service and web view starts with the whole limit.
  raise_open_files_limit();
  return_freed_memory_promptly();

  // Read before anything runs: once an update has put a new program in its place, this process's
  // own link names a deleted file.
  const std::string self = program_path();
  const std::vector<std::string> launch_args(argv, argv + argc);
  auto relaunch = std::make_shared<RelaunchRequest>();
  UpdaterOptions updater;
  updater.install_path = self;
  updater.platform = update_platform_key(machine_architecture());
  updater.download_parent = temp_dir();
  apply_test_updater_settings(updater);

  // The X11 desktop's threads share Xlib connections with GTK's: before any Xlib call.
  prepare_x11_threads();
  GtkShellBuilder builder(argc, argv);

  require(
      builder.register_service(make_single_instance_service(handle_second_instance, launch_args)));
  require(builder.register_service(make_opener_service(spawn_detached)));
  require(builder.register_service(make_updater_service(std::move(updater))));
  require(builder.register_service(make_process_service(relaunch)));
  require(builder.register_service(make_global_shortcut_service(
      [](AppHandle& app, const ShortcutEvent& event) { dispatch_hotkey_action(app, event); },
      parse_accelerator)));
  require(builder.register_service(make_clipboard_service(gtk_clipboard_put_text)));
  require(builder.register_service(make_http_service(transport_for_tests(make_curl_transport()))));
  require(builder.register_service(
      make_autostart_service(AutostartPlace{user_config_dir(), self}, {"--autostart"})));

  builder.register_setup_hook([](AppHandle& app) { return setup_app(app); });
  builder.register_window_event_hook([](AppHandle& app, ShellWindow& window, WindowEvent& event) {
    handle_window_event(app, window, event);
  });
  builder.register_command_handler(command_router);
  builder.register_desktop(make_x11_desktop);
  builder.register_shell_services(compose_shell_services);

  auto built = build_config_on_thread(build_manifest_shim, embedded_asset_table());
  if (auto* failure = std::get_if<ConfigThreadError>(&built)) fatal(failure->text);

  auto app = builder.build(std::move(std::get<AppContext>(built)));
  if (!app) fatal("error while running the application: " + app.error());

  auto code = app.value()->run();
  if (!code) fatal("error while running the application: " + code.error());
  if (relaunch->wanted) {
    // The event loop has ended: this process becomes the program again, from the file now in
    // place, and the single-instance lock closes with the old image.
    std::fflush(stdout);
    fatal(replace_process(self, launch_args).text);
  }
  std::exit(code.value());
}

}  // namespace kestro
