#pragma once
// What the shell's own page services need from the GTK shell: its event hub, its windows and
// the services that hold page resources. The program's composition root builds those services
// over this, so which of them exist is decided there and not in the shell.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/event_hub.hpp"
#include "shell/gtk/gtk_window.hpp"
#include "shell/resource_ids.hpp"
#include "shell/shell.hpp"

namespace kestro {

class GtkServiceHost {
 public:
  virtual ~GtkServiceHost() = default;

  // The pages' event listeners and the events sent to them.
  virtual EventHub& event_hub() = 0;
  // The live window with this label, or nullptr.
  virtual GtkShellWindow* find_gtk_window(std::string_view label) = 0;
  virtual std::vector<GtkShellWindow*> live_windows() = 0;
  // Every service, registered or composed, that holds page resources, as they stand now.
  virtual std::vector<ResourceHolder*> resource_holders() = 0;
  // The shell and the web engine's version, as the pages are told it.
  virtual std::string shell_version() const = 0;
};

// Builds the shell's own services once the shell exists; they are not initialised, only routed.
using ShellServicesFactory =
    std::function<std::vector<std::unique_ptr<ShellService>>(GtkServiceHost& host)>;

}  // namespace kestro
