#pragma once
// The Shell port: what the program's hooks and commands may ask of the desktop web-view shell.
// The GTK implementation lives in shell/gtk; tests use shell/fake.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "core/rgba_image.hpp"
#include "platform/desktop.hpp"
#include "shell/app_context.hpp"
#include "shell/command_reply.hpp"
#include "shell/global_shortcuts.hpp"
#include "shell/tray.hpp"

namespace kestro {

struct WindowSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// One of the configured windows, addressed by its label. Operations run on the UI thread.
class ShellWindow {
 public:
  virtual ~ShellWindow() = default;
  virtual const std::string& label() const = 0;
  virtual WindowHandle native_handle() const = 0;

  // Shows the window; it takes the focus on showing only when its definition says so.
  virtual Result<void> show() = 0;
  virtual Result<void> hide() = 0;
  virtual Result<void> minimize() = 0;
  virtual Result<void> unminimize() = 0;
  virtual Result<void> focus() = 0;
  virtual bool is_visible() const = 0;

  // Placement and presentation of the floating windows. Positions and outer sizes are physical
  // pixels; the sizes given to resize_to are logical pixels.
  virtual Result<void> set_shadow(bool shadow) = 0;
  // Lets every mouse event pass through to whatever lies below the window.
  virtual Result<void> set_click_through(bool click_through) = 0;
  virtual Result<void> set_keep_on_top(bool on_top) = 0;
  virtual Result<WindowSize> outer_size() = 0;
  virtual Result<double> scale_factor() = 0;
  virtual Result<void> move_to(std::int32_t x, std::int32_t y) = 0;
  virtual Result<void> resize_to(double width, double height) = 0;

  // While the window is hidden or minimised its page rests: the web engine counts it as hidden,
  // draws nothing for it and gives it no microphone. Kept live, it runs as if shown (voice input
  // records from the tray); windows whose page never runs hidden ignore this.
  virtual void keep_page_live_while_hidden(bool live) = 0;
};

// The application as the hooks and commands see it.
class AppHandle {
 public:
  virtual ~AppHandle() = default;
  virtual const AppContext& context() const = 0;
  virtual Desktop& desktop() = 0;

  // nullptr when there is no such window (any more).
  virtual ShellWindow* find_window(std::string_view label) = 0;
  // nullptr when there is no tray icon with this id.
  virtual TrayIcon* tray_find(std::string_view id) = 0;
  // The icon exists from here on, also where no tray host shows it.
  virtual Result<TrayIcon*> tray_create(TrayIconSetup setup) = 0;
  // The registered global-shortcut service; nullptr when none was registered.
  virtual GlobalShortcuts* global_shortcuts() = 0;
  // Sends a named event to every window.
  virtual Result<void> broadcast_event(std::string_view name, const Json& payload) = 0;
  // Sends a named event to the page of one window. Callable from any thread.
  virtual Result<void> emit_event_to(std::string_view label, std::string_view name,
                                     const Json& payload) = 0;
  // The shell's clipboard service: plain text, without any marker. Callable from any thread.
  virtual Result<void> clipboard_put_text(std::string_view text) = 0;
  // Runs work on the asynchronous task runtime; nothing waits for it.
  virtual void spawn_async_task(std::function<void()> work) = 0;
  // Runs work on the desktop worker: one thread that takes the work in order of arrival, one piece
  // at a time, for the commands that type into and copy from another window. Their waits then
  // keep neither the UI thread, which draws the status pill meanwhile, nor the task runtime.
  virtual void spawn_desktop_task(std::function<void()> work) = 0;
  // Ends the event loop; the process exits with this code. Asked while the services are being
  // initialised, it ends start-up before any window exists.
  virtual void request_app_exit(int code) = 0;
  // Runs work on the UI thread: at once when called there, else queued for the event loop.
  virtual void run_on_ui_thread(std::function<void()> work) = 0;
  // Runs work on the UI thread after the delay, from a short detached thread; nothing cancels
  // it, so the work checks whether it is still wanted.
  virtual void run_after(std::uint32_t delay_ms, std::function<void()> work) = 0;
};

// One call of a page to one of the program's own commands.
struct PageCall {
  std::string name;
  Json args;
  std::string window_label;  // stamped by the bridge from the calling view, not by the page
  AppHandle* app = nullptr;
  CommandReply reply;
};

// Answers true when the call was taken (it is or will be answered through call.reply); false
// leaves the reply with the caller, who answers it with the command-not-found error.
using CommandHandler = std::function<bool(PageCall& call)>;

enum class WindowEventKind { CloseRequested, Focused, Unfocused };

struct WindowEvent {
  WindowEventKind kind;
  bool close_vetoed = false;  // a close-request handler sets this to keep the window
  void veto_close() { close_vetoed = true; }
};

using WindowEventHandler =
    std::function<void(AppHandle& app, ShellWindow& window, WindowEvent& event)>;
using SetupHook = std::function<Result<void>(AppHandle& app)>;

// A shell service: initialised by the shell in registration order when the application is built,
// and answering the page operations of its own service name ("http" answers "http.fetch").
class ShellService {
 public:
  virtual ~ShellService() = default;
  virtual std::string_view name() const = 0;
  // Called once, in registration order, before any window exists. An error stops start-up.
  virtual Result<void> initialise(AppHandle& app) = 0;
  // A page operation of this service (call.name, "http.fetch") that the permission list
  // admitted; scope is the merged URL scope of that admission. Answer through call.reply, now
  // or later.
  virtual void call(PageCall& call, const UrlScope& scope) = 0;
  // Every operation call() answers, by its whole name ("http.fetch"). The permission list
  // admits none that is missing here, and names each one here (tests hold the two together).
  virtual std::vector<std::string_view> operations() const = 0;
  // The page in this window is being replaced (loaded again): what the service still holds for
  // the old page can go.
  virtual void page_replaced(std::string_view /*window_label*/) {}
  // Every page has loaded once, at start-up: what would have slowed the start down, or made the
  // first use of the service wait, may be prepared now.
  virtual void pages_loaded() {}
};

}  // namespace kestro
