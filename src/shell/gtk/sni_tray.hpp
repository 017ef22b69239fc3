#pragma once
// The tray icon as a StatusNotifierItem on the session bus, with its menu served over the
// com.canonical.dbusmenu protocol. The icon exists from creation on; it registers with the
// tray host (the StatusNotifierWatcher) whenever one appears, and where no session bus or no
// host is there, nothing is shown and everything else keeps working.

#include <memory>

#include "shell/shell.hpp"

namespace kestro {

std::unique_ptr<TrayIcon> make_sni_tray(AppHandle& app, TrayIconSetup setup);

}  // namespace kestro
