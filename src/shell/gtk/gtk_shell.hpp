#pragma once
// The desktop web-view shell over GTK3 and WebKit2GTK: services and hooks are registered first,
// then the application is built from the configuration and its event loop run.

#include <functional>
#include <memory>
#include <vector>

#include "core/result.hpp"
#include "shell/gtk/gtk_service_host.hpp"
#include "shell/shell.hpp"

namespace kestro {

class ShellApp {
 public:
  virtual ~ShellApp() = default;
  // Starts the pages' loads, makes the desktop adapter, creates the configured windows, runs the
  // setup hook and the event loop. Answers the exit code the loop was ended with, or the error
  // that stopped start-up.
  virtual Result<int> run() = 0;
};

// Makes the Desktop adapter; called once the display is open and the main page has begun to load.
using DesktopFactory = std::function<Result<std::unique_ptr<Desktop>>()>;

class GtkShellBuilder {
 public:
  GtkShellBuilder(int argc, char** argv);
  ~GtkShellBuilder();

  Result<void> register_service(std::unique_ptr<ShellService> service);
  void register_setup_hook(SetupHook hook);
  void register_window_event_hook(WindowEventHandler handler);
  void register_command_handler(CommandHandler handler);
  void register_desktop(DesktopFactory make_desktop);
  // The shell's own page services (windows, events, ...) are built by the caller, over the shell.
  void register_shell_services(ShellServicesFactory compose);

  // Opens the display and initialises the services in registration order.
  Result<std::unique_ptr<ShellApp>> build(AppContext context);

 private:
  int argc_;
  char** argv_;
  std::vector<std::unique_ptr<ShellService>> services_;
  SetupHook setup_hook_;
  WindowEventHandler window_event_hook_;
  CommandHandler command_handler_;
  DesktopFactory make_desktop_;
  ShellServicesFactory compose_shell_services_;
};

}  // namespace kestro
