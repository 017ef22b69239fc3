#pragma once
// The shell services the program registers at start-up, in this order: single instance, link
// opener, updater, process, global shortcuts, clipboard, page HTTP client, log-in launch.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/resource_ids.hpp"
#include "shell/shell.hpp"

namespace kestro {

class HttpTransport;

// Called in the running instance, on the UI thread, once per later launch.
using SecondInstanceCallback = std::function<void(
    AppHandle& app, const std::vector<std::string>& args, const std::string& working_dir)>;

// The single-instance and global-shortcut services speak to the platform; the shell that runs
// here defines them (shell/gtk). This launch's own arguments are what a later launch hands over.
std::unique_ptr<ShellService> make_single_instance_service(SecondInstanceCallback callback,
                                                           std::vector<std::string> launch_args);
// Starts a program from an argument vector without waiting for it (never through a shell).
using ProgramLauncher = std::function<Result<void>(const std::vector<std::string>& argv)>;
// The link opener hands admitted URLs to the desktop's default handler through the launcher.
std::unique_ptr<ShellService> make_opener_service(ProgramLauncher launch);

// How the update service reaches its host and where it installs. Release builds take the
// configured endpoint and key and accept HTTPS only; test builds may point it at a local server.
// A build configured with no endpoint or no key never checks: it is updated from where it was
// installed.
struct UpdaterOptions {
  bool allow_plain_http = false;
  std::string endpoint_override;  // empty: the configured endpoint
  std::string pubkey_override;    // empty: the configured key (same Base64 form)
  std::string install_path;       // the program an update replaces
  std::string platform;           // the manifest's platform key, "linux-x86_64"
  std::string download_parent;    // where download folders are made: the temporary directory
  long stall_seconds = 30;        // a server silent this long fails the check or download
  // Every transfer ends within its time, however slowly the server keeps sending.
  long check_deadline_seconds = 60;
  long download_deadline_seconds = 30 * 60;
  std::uint64_t max_package_bytes = 0;  // 0: the built-in limit (256 MiB)
};
std::unique_ptr<ShellService> make_updater_service(UpdaterOptions options);
std::unique_ptr<ShellService> make_updater_service(UpdaterOptions options,
                                                   std::unique_ptr<HttpTransport> transport);

// Set by process.restart; whoever runs the event loop starts the program again once it ended.
struct RelaunchRequest {
  std::atomic<bool> wanted{false};
};
std::unique_ptr<ShellService> make_process_service(std::shared_ptr<RelaunchRequest> relaunch);

// The global-shortcut service reads the pages' combination texts with the program's parser.
using ShortcutTextParser = std::function<std::optional<ArmedHotkey>(std::string_view text)>;
std::unique_ptr<ShellService> make_global_shortcut_service(ShortcutHandler handler,
                                                           ShortcutTextParser parser);
// The shell's clipboard as the back end uses it: plain text, without any marker.
class PlainClipboard {
 public:
  virtual ~PlainClipboard() = default;
  virtual Result<void> put_text(std::string_view text) = 0;
};
using ClipboardWriter = std::function<Result<void>(std::string_view text)>;
// The clipboard service is also a PlainClipboard that writes with the given writer (the GTK
// shell passes its own); without one every write fails. The permission list admits none of its
// operations to the pages.
std::unique_ptr<ShellService> make_clipboard_service(ClipboardWriter writer = {});
// What the page HTTP client holds for the pages at most. A request counts from http.fetch until
// its end was read, it failed or it was cancelled; a request over a limit is refused with a text
// that names it. Response bytes over the data limit wait in the network (the transfer pauses).
struct HttpClientLimits {
  std::size_t max_requests_per_window = 64;
  std::size_t max_requests = 128;
  std::size_t max_held_bytes = std::size_t{64} << 20;
};

// The page HTTP client over libcurl; tests and the fuzzer hand it a transport of their own.
std::unique_ptr<ShellService> make_http_service();
std::unique_ptr<ShellService> make_http_service(std::unique_ptr<HttpTransport> transport,
                                                HttpClientLimits limits = {});

// Where the log-in launch entry goes and what it starts.
struct AutostartPlace {
  std::string config_dir;    // the entry is <config_dir>/autostart/<product>.desktop
  std::string program_path;  // absolute
};
std::unique_ptr<ShellService> make_autostart_service(AutostartPlace place,
                                                     std::vector<std::string> launch_args);

// resources.close: asks each holder in turn to let go of the page's handle.
using ResourceHolders = std::function<std::vector<ResourceHolder*>()>;
std::unique_ptr<ShellService> make_resources_service(ResourceHolders holders);

}  // namespace kestro
