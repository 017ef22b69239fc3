#pragma once
// The shell services the program registers at start-up, in this order: single instance, link
// opener, updater, process, global shortcuts, clipboard, page HTTP client, log-in launch.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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
std::unique_ptr<ShellService> make_opener_service();
std::unique_ptr<ShellService> make_updater_service();
std::unique_ptr<ShellService> make_process_service();
std::unique_ptr<ShellService> make_global_shortcut_service(ShortcutHandler handler);
// The shell's clipboard as the back end uses it: plain text, without any marker.
class PlainClipboard {
 public:
  virtual ~PlainClipboard() = default;
  virtual Result<void> put_text(std::string_view text) = 0;
};
using ClipboardWriter = std::function<Result<void>(std::string_view text)>;
// The clipboard service is also a PlainClipboard that writes with the given writer (the GTK
// shell passes its own); without one every write fails. The pages may call none of its
// operations.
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
std::unique_ptr<ShellService> make_autostart_service(std::vector<std::string> launch_args);

}  // namespace kestro
