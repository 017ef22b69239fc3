#pragma once
// The shell services the program registers at start-up, in this order: single instance, link
// opener, updater, process, global shortcuts, clipboard, page HTTP client, log-in launch.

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

enum class ShortcutState { Pressed, Released };
struct ShortcutEvent {
  std::uint32_t modifiers = 0;
  std::uint32_t key_code = 0;
  std::uint32_t id = 0;
  ShortcutState state = ShortcutState::Pressed;
};
// The app-wide handler, called for every press and release of every registered combination.
using ShortcutHandler = std::function<void(AppHandle& app, const ShortcutEvent& event)>;

std::unique_ptr<ShellService> make_single_instance_service(SecondInstanceCallback callback);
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
// The page HTTP client over libcurl; tests and the fuzzer hand it a transport of their own.
std::unique_ptr<ShellService> make_http_service();
std::unique_ptr<ShellService> make_http_service(std::unique_ptr<HttpTransport> transport);
std::unique_ptr<ShellService> make_autostart_service(std::vector<std::string> launch_args);

}  // namespace kestro
