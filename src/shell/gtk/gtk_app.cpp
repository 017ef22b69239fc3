#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/task_runtime.hpp"
#include "shell/call_dispatch.hpp"
#include "shell/event_hub.hpp"
#include "shell/gtk/gtk_service_host.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "shell/gtk/gtk_window.hpp"
#include "shell/gtk/page_bridge.hpp"
#include "shell/gtk/page_views.hpp"
#include "shell/gtk/rendering_mode.hpp"
#include "shell/gtk/screen_backdrop.hpp"
#include "shell/gtk/sni_tray.hpp"
#include "shell/gtk/test_control/test_control.hpp"
#include "shell/gtk/ui_thread.hpp"
#include "shell/services/services.hpp"

namespace kestro {
namespace {

class GtkApp : public ShellApp, public AppHandle, public GtkServiceHost {
 public:
  GtkApp(AppContext context, std::vector<std::unique_ptr<ShellService>> services,
         const ShellServicesFactory& compose_shell_services, SetupHook setup,
         WindowEventHandler window_events, CommandHandler router, DesktopFactory make_desktop)
      : context_(std::move(context)),
        services_(std::move(services)),
        setup_hook_(std::move(setup)),
        window_event_hook_(std::move(window_events)),
        make_desktop_(std::move(make_desktop)),
        hub_([this](const std::string& label, const std::string& name, const std::string& json) {
          deliver_event(label, name, json);
        }),
        dispatcher_(context_.permissions, std::move(router)) {
    core_services_ = compose_shell_services(*this);
    for (auto& service : core_services_) dispatcher_.add_service(*service);
    for (auto& service : services_) {
      dispatcher_.add_service(*service);
      if (auto* plain = dynamic_cast<PlainClipboard*>(service.get())) plain_clipboard_ = plain;
      if (auto* shortcuts = dynamic_cast<GlobalShortcuts*>(service.get())) shortcuts_ = shortcuts;
    }
  }

  ~GtkApp() override {
    windows_.clear();
    views_.reset();
  }

  Result<void> initialise_services() {
    for (auto& service : services_) {
      if (auto ready = service->initialise(*this); !ready) {
        return make_error("service " + std::string(service->name()) + ": " + ready.error());
      }
      // A later launch that handed over ends here, before any window exists.
      if (exit_requested_) break;
    }
    return success();
  }

  // ShellApp
  Result<int> run() override {
    if (exit_requested_) return exit_code_;
    views_ = std::make_unique<PageViews>(*context_.assets, page_view_hooks());
    std::vector<std::pair<const WindowDefinition*, WebKitWebView*>> views;
    for (const WindowDefinition& definition : context_.config.windows) {
      if (definition.create) views.emplace_back(&definition, views_->create_view(definition));
    }
    // The desktop's connections and threads are opened while the web process starts and loads
    // the main page: nothing reaches them before the event loop runs.
    auto desktop = make_desktop_();
    if (!desktop) return std::move(desktop).take_error();
    desktop_ = std::move(desktop).value();
    for (auto [definition, view] : views) {
      if (auto created = create_window(*definition, view); !created) {
        return std::move(created).take_error();
      }
    }
    start_test_control(
        TestControlHost{[this](std::string_view label) { return find_gtk_window(label); },
                        [this] { return live_windows(); }});
    if (setup_hook_) {
      if (auto set_up = setup_hook_(*this); !set_up) return std::move(set_up).take_error();
    }
    if (exit_requested_) return exit_code_;
    loop_running_ = true;
    gtk_main();
    loop_running_ = false;
    // The process ends right after the loop. A capture or paste under way when the user quit
    // (from the tray, while it ran) ends first rather than being cut between the clipboard and
    // the keys.
    desktop_tasks_.finish();
    return exit_code_;
  }

  // AppHandle
  const AppContext& context() const override { return context_; }
  Desktop& desktop() override { return *desktop_; }
  ShellWindow* find_window(std::string_view label) override { return find_gtk_window(label); }
  TrayIcon* tray_find(std::string_view id) override {
    auto it = trays_.find(id);
    return it == trays_.end() ? nullptr : it->second.get();
  }
  Result<TrayIcon*> tray_create(TrayIconSetup setup) override {
    std::string id = setup.id;
    if (trays_.count(id) != 0) return make_error("tray icon " + id + " exists already");
    auto tray = make_sni_tray(*this, std::move(setup));
    TrayIcon* created = tray.get();
    trays_.emplace(std::move(id), std::move(tray));
    return created;
  }
  GlobalShortcuts* global_shortcuts() override { return shortcuts_; }
  Result<void> broadcast_event(std::string_view name, const Json& payload) override {
    return hub_.broadcast(name, payload);
  }
  Result<void> emit_event_to(std::string_view label, std::string_view name,
                             const Json& payload) override {
    return hub_.emit_to(label, name, payload);
  }
  Result<void> clipboard_put_text(std::string_view text) override {
    if (plain_clipboard_ == nullptr) return make_error("no clipboard service is registered");
    return plain_clipboard_->put_text(text);
  }
  void spawn_async_task(std::function<void()> work) override { tasks_.spawn(std::move(work)); }
  void spawn_desktop_task(std::function<void()> work) override {
    desktop_tasks_.spawn(std::move(work));
  }
  void request_app_exit(int code) override {
    run_on_ui([this, code] {
      exit_code_ = code;
      if (loop_running_) {
        gtk_main_quit();
      } else {
        exit_requested_ = true;  // before the loop: start-up stops where it is
      }
    });
  }
  void run_on_ui_thread(std::function<void()> work) override { run_on_ui(std::move(work)); }
  void run_after(std::uint32_t delay_ms, std::function<void()> work) override {
    try {
      std::thread([delay_ms, work = std::move(work)]() mutable {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        post_to_ui(std::move(work));
      }).detach();
    } catch (const std::system_error&) {
      // No thread to be had: the event loop's own timer does the same, only less promptly
      // while a command blocks the loop.
      auto* pending = new std::function<void()>(std::move(work));
      g_timeout_add_full(G_PRIORITY_DEFAULT, delay_ms, run_timer, pending, nullptr);
    }
  }

  // GtkServiceHost
  EventHub& event_hub() override { return hub_; }
  GtkShellWindow* find_gtk_window(std::string_view label) override {
    for (auto& window : windows_) {
      if (window->alive() && window->label() == label) return window.get();
    }
    return nullptr;
  }

  std::vector<GtkShellWindow*> live_windows() override {
    std::vector<GtkShellWindow*> live;
    for (auto& window : windows_) {
      if (window->alive()) live.push_back(window.get());
    }
    return live;
  }

  std::vector<ResourceHolder*> resource_holders() override {
    std::vector<ResourceHolder*> holders;
    for (auto* list : {&services_, &core_services_}) {
      for (auto& service : *list) {
        if (auto* holder = dynamic_cast<ResourceHolder*>(service.get())) holders.push_back(holder);
      }
    }
    return holders;
  }
  std::string shell_version() const override {
    return "kestro-shell (WebKitGTK " + std::to_string(webkit_get_major_version()) + "." +
           std::to_string(webkit_get_minor_version()) + "." +
           std::to_string(webkit_get_micro_version()) + ")";
  }

 private:
  static gboolean run_timer(gpointer data) {
    std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(data));
    (*work)();
    return G_SOURCE_REMOVE;
  }

  PageViewHooks page_view_hooks() {
    PageViewHooks hooks;
    hooks.find_window = [this](std::string_view label) { return find_gtk_window(label); };
    hooks.dispatch = [this](std::string_view message, const CallOrigin& origin,
                            CommandReply reply) {
      dispatcher_.dispatch_message(message, *this, origin, std::move(reply));
    };
    hooks.load_started = [this](const std::string& label) {
      hub_.forget(label);
      for (auto* list : {&services_, &core_services_}) {
        for (auto& service : *list) service->page_replaced(label);
      }
    };
    hooks.all_loaded = [this] { prepare_once_all_pages_loaded(); };
    return hooks;
  }

  Result<void> create_window(const WindowDefinition& definition, WebKitWebView* view) {
    auto window = GtkShellWindow::create(definition, view, context_.default_window_icon,
                                         [this](GtkShellWindow& w, WindowEvent& event) {
                                           if (window_event_hook_)
                                             window_event_hook_(*this, w, event);
                                         });
    if (!window) return std::move(window).take_error();
    // The main page takes voice input while the program sits in the tray.
    if (definition.label == "main") window.value()->allow_page_to_run_while_hidden();
    windows_.push_back(std::move(window).value());
    return success();
  }

  // What the first use of a service or of the status pill would wait for is prepared once the
  // pages are up, so that the first hotkey run after start runs as fast as the later ones.
  void prepare_once_all_pages_loaded() {
    for (auto* list : {&services_, &core_services_}) {
      for (auto& service : *list) service->pages_loaded();
    }
    // The first status pill would otherwise set up the reading of the screen under it itself.
    if (std::any_of(windows_.begin(), windows_.end(),
                    [](const auto& window) { return window->definition().transparent; })) {
      ScreenBackdrop::prepare(gdk_screen_get_default());
    }
  }

  void deliver_event(const std::string& label, const std::string& name, const std::string& json) {
    std::string script = event_delivery_script(name, json);
    run_on_ui([this, label, name, script = std::move(script)] {
      GtkShellWindow* window = find_gtk_window(label);
      if (window == nullptr || window->view() == nullptr) return;
      trace_event_sent(label, name);
      webkit_web_view_evaluate_javascript(window->view(), script.c_str(),
                                          static_cast<gssize>(script.size()), nullptr, nullptr,
                                          nullptr, nullptr, nullptr);
    });
  }

  AppContext context_;
  std::vector<std::unique_ptr<ShellService>> services_;
  std::vector<std::unique_ptr<ShellService>> core_services_;
  SetupHook setup_hook_;
  WindowEventHandler window_event_hook_;
  DesktopFactory make_desktop_;
  std::unique_ptr<Desktop> desktop_;  // made once the main page has begun to load
  PlainClipboard* plain_clipboard_ = nullptr;
  EventHub hub_;
  CallDispatcher dispatcher_;
  TaskRuntime tasks_;
  TaskRuntime desktop_tasks_{1};  // ended with the event loop (run)
  std::unique_ptr<PageViews> views_;
  std::vector<std::unique_ptr<GtkShellWindow>> windows_;
  std::map<std::string, std::unique_ptr<TrayIcon>, std::less<>> trays_;
  GlobalShortcuts* shortcuts_ = nullptr;
  int exit_code_ = 0;
  bool loop_running_ = false;
  bool exit_requested_ = false;
};

}  // namespace

GtkShellBuilder::GtkShellBuilder(int argc, char** argv) : argc_(argc), argv_(argv) {
  mark_ui_thread();
  prefer_cpu_rendering_without_gpu();
  keep_scripts_to_the_first_tiers();
}

GtkShellBuilder::~GtkShellBuilder() = default;

Result<void> GtkShellBuilder::register_service(std::unique_ptr<ShellService> service) {
  if (service == nullptr) return make_error("no service given");
  for (const auto& known : services_) {
    if (known->name() == service->name()) {
      return make_error("service " + std::string(service->name()) + " is registered twice");
    }
  }
  services_.push_back(std::move(service));
  return success();
}

void GtkShellBuilder::register_setup_hook(SetupHook hook) {
  setup_hook_ = std::move(hook);
}
void GtkShellBuilder::register_window_event_hook(WindowEventHandler handler) {
  window_event_hook_ = std::move(handler);
}
void GtkShellBuilder::register_command_handler(CommandHandler handler) {
  command_handler_ = std::move(handler);
}
void GtkShellBuilder::register_desktop(DesktopFactory make_desktop) {
  make_desktop_ = std::move(make_desktop);
}
void GtkShellBuilder::register_shell_services(ShellServicesFactory compose) {
  compose_shell_services_ = std::move(compose);
}

Result<std::unique_ptr<ShellApp>> GtkShellBuilder::build(AppContext context) {
  if (context.assets == nullptr) return make_error("the configuration has no pages");
  if (!make_desktop_) return make_error("no desktop adapter is registered");
  if (!compose_shell_services_) return make_error("the shell's own services are not composed");
  // Everything below speaks X11 (input synthesis, the clipboard, hotkeys).
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(&argc_, &argv_)) {
    const char* display = g_getenv("DISPLAY");
    std::string why =
        std::string("cannot open display: ") + (display ? display : "(DISPLAY is not set)");
    // A Wayland session without XWayland leaves DISPLAY unset: say what is missing.
    if (g_getenv("WAYLAND_DISPLAY") != nullptr) {
      why +=
          " (Kestro is an X11 program: in a Wayland session it runs through XWayland, which "
          "must be running and named by DISPLAY)";
    }
    return make_error(why);
  }
  auto app = std::make_unique<GtkApp>(
      std::move(context), std::move(services_), compose_shell_services_, std::move(setup_hook_),
      std::move(window_event_hook_), std::move(command_handler_), std::move(make_desktop_));
  if (auto ready = app->initialise_services(); !ready) return std::move(ready).take_error();
  return std::unique_ptr<ShellApp>(std::move(app));
}

}  // namespace kestro
