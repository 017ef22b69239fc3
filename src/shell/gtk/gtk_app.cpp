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

#include "core/log_line.hpp"
#include "core/task_runtime.hpp"
#include "platform/linux/pixbuf_decoder.hpp"
#include "platform/posix/files.hpp"
#include "platform/posix/private_folders.hpp"
#include "platform/posix/processes.hpp"
#include "shell/call_dispatch.hpp"
#include "shell/event_hub.hpp"
#include "shell/gtk/asset_scheme.hpp"
#include "shell/gtk/bridge_script.hpp"
#include "shell/gtk/gtk_page_windows.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "shell/gtk/gtk_window.hpp"
#include "shell/gtk/media_permission_gtk.hpp"
#include "shell/gtk/menu_popup.hpp"
#include "shell/gtk/rendering_mode.hpp"
#include "shell/gtk/sni_tray.hpp"
#include "shell/gtk/test_control/test_control.hpp"
#include "shell/gtk/ui_thread.hpp"
#include "shell/services/core_services.hpp"
#include "shell/services/offered/offered_services.hpp"
#include "shell/services/services.hpp"

namespace kestro {
namespace {

std::string user_dir(const char* variable, const char* fallback_under_home) {
  if (const char* set = g_getenv(variable); set != nullptr && set[0] == '/') return set;
  return std::string(g_get_home_dir()) + "/" + fallback_under_home;
}

std::string shell_version() {
  return "kestro-shell (WebKitGTK " + std::to_string(webkit_get_major_version()) + "." +
         std::to_string(webkit_get_minor_version()) + "." +
         std::to_string(webkit_get_micro_version()) + ")";
}

// The answer travels back to the page as JSON text that the bridge unwraps.
std::string reply_text(const CommandResult& result) {
  Json envelope = result ? Json{{"ok", result.value()}} : Json{{"error", result.error()}};
  return dump_json(envelope);
}

// A page call's pending answer: WebKit's reply object and the script context of the message,
// in which the answer value is made. Both are held until the answer is sent, and both may only
// be used and released on the UI thread.
class PendingWebReply {
 public:
  PendingWebReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~PendingWebReply() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }
  PendingWebReply(const PendingWebReply&) = delete;
  PendingWebReply& operator=(const PendingWebReply&) = delete;

  void answer(const std::string& text) {
    JSCValue* value = jsc_value_new_string(context_, text.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

class GtkApp : public ShellApp, public AppHandle {
 public:
  GtkApp(AppContext context, std::vector<std::unique_ptr<ShellService>> services, SetupHook setup,
         WindowEventHandler window_events, CommandHandler router, std::unique_ptr<Desktop> desktop)
      : context_(std::move(context)),
        services_(std::move(services)),
        setup_hook_(std::move(setup)),
        window_event_hook_(std::move(window_events)),
        desktop_(std::move(desktop)),
        hub_([this](const std::string& label, const std::string& name, const std::string& json) {
          deliver_event(label, name, json);
        }),
        dispatcher_(context_.permissions, std::move(router)) {
    core_services_.push_back(make_app_info_service(shell_version(), hub_));
    core_services_.push_back(make_event_service(hub_));
    auto page_windows =
        make_gtk_page_windows([this](std::string_view label) { return find_gtk_window(label); },
                              [this] { return live_windows(); });
    core_services_.push_back(make_window_service(page_windows));
    core_services_.push_back(make_resources_service([this] {
      std::vector<ResourceHolder*> holders;
      for (auto* list : {&services_, &core_services_}) {
        for (auto& service : *list) {
          if (auto* holder = dynamic_cast<ResourceHolder*>(service.get()))
            holders.push_back(holder);
        }
      }
      return holders;
    }));
    core_services_.push_back(make_path_service([](std::string identifier) {
      return current_directory_environment(std::move(identifier), parent_dir(program_path()));
    }));
    core_services_.push_back(make_webview_service(page_windows));
    auto images = std::make_shared<ImageStore>(ImageLimits{});
    core_services_.push_back(make_image_service(decode_png_or_jpeg, images));
    auto menus = std::make_shared<PageMenus>(menu_ports(), images);
    core_services_.push_back(make_menu_service(menus));
    core_services_.push_back(make_tray_service(
        [](AppHandle& owner, TrayIconSetup icon) { return make_sni_tray(owner, std::move(icon)); },
        menus));
    for (auto& service : core_services_) dispatcher_.add_service(*service);
    for (auto& service : services_) {
      dispatcher_.add_service(*service);
      if (auto* plain = dynamic_cast<PlainClipboard*>(service.get())) plain_clipboard_ = plain;
      if (auto* shortcuts = dynamic_cast<GlobalShortcuts*>(service.get())) shortcuts_ = shortcuts;
    }
  }

  ~GtkApp() override {
    windows_.clear();
    if (web_context_ != nullptr) g_object_unref(web_context_);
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
    create_web_context();
    std::vector<std::pair<const WindowDefinition*, WebKitWebView*>> views;
    for (const WindowDefinition& definition : context_.config.windows) {
      if (definition.create) views.emplace_back(&definition, create_view(definition));
    }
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

 private:
  static gboolean run_timer(gpointer data) {
    std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(data));
    (*work)();
    return G_SOURCE_REMOVE;
  }

  MenuPorts menu_ports() {
    MenuPorts ports;
    ports.popup = [this](std::string_view label, const TrayMenu& menu, std::optional<MenuPoint> at,
                         std::function<void(std::string_view)> chosen) -> Result<void> {
      GtkShellWindow* window = find_gtk_window(label);
      if (window == nullptr) return make_error("window not found");
      return popup_menu(*window, menu, at, std::move(chosen));
    };
    ports.edit = [this](std::string_view label, std::string_view command) {
      if (GtkShellWindow* window = find_gtk_window(label)) run_editing_command(*window, command);
    };
    ports.accelerator_valid = accelerator_valid;
    return ports;
  }

  GtkShellWindow* find_gtk_window(std::string_view label) {
    for (auto& window : windows_) {
      if (window->alive() && window->label() == label) return window.get();
    }
    return nullptr;
  }

  std::vector<GtkShellWindow*> live_windows() {
    std::vector<GtkShellWindow*> live;
    for (auto& window : windows_) {
      if (window->alive()) live.push_back(window.get());
    }
    return live;
  }

  void create_web_context() {
    std::string data = user_dir("XDG_DATA_HOME", ".local/share") + "/kestro";
    std::string cache = user_dir("XDG_CACHE_HOME", ".cache") + "/kestro";
    // The web engine makes these folders under the umask; they hold the stored settings and the
    // cache, which no other account may change. A failure leaves them to the engine as before.
    for (const std::string& own : {data, cache}) {
      if (auto made = make_own_private_folder(own); !made) log_line("Backend", made.error());
    }
    WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    web_context_ = webkit_web_context_new_with_website_data_manager(data_manager);
    g_object_unref(data_manager);
    // The document-viewer model has no memory cache at all: each page would fetch (and the
    // shell decompress) its preloaded modules twice, once for the preload and once for the
    // import, and the hidden pages would fetch the shared ones again. With a small memory cache
    // each file is served once per process, and the memory of the whole tree does not grow.
    webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
    register_asset_scheme(web_context_, *context_.assets);
  }

  WebKitSettings* make_settings() {
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(
        settings, has_gpu_render_node() ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                        : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    // Voice input records the microphone in the main page (the permission handler decides who
    // may); WebRTC itself is not needed.
    webkit_settings_set_enable_media_stream(settings, TRUE);
    webkit_settings_set_enable_webrtc(settings, FALSE);
    return settings;
  }

  // The web view of one window, with its bridge. The first view starts loading at once, so the
  // web process starts while the windows are still being built.
  WebKitWebView* create_view(const WindowDefinition& definition) {
    const std::string& label = definition.label;
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    std::string script = bridge_script(label);
    WebKitUserScript* bridge =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, bridge);
    webkit_user_script_unref(bridge);
    webkit_user_content_manager_register_script_message_handler_with_reply(
        content, kBridgeHandlerName, nullptr);

    WebKitSettings* settings = make_settings();
    // One web process for all three pages: the later views are related to the first.
    WebKitWebView* view = nullptr;
    if (first_view_ == nullptr) {
      view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_,
                                          "user-content-manager", content, "settings", settings,
                                          nullptr));
      first_view_ = view;
    } else {
      view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", first_view_,
                                          "user-content-manager", content, "settings", settings,
                                          nullptr));
    }
    g_object_unref(settings);

    std::string url = page_url(definition.page);
    auto* binding = new ViewBinding{this, label, url};
    bindings_.emplace_back(binding);
    g_signal_connect(content, "script-message-with-reply-received::kestro",
                     G_CALLBACK(on_script_message), binding);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    decide_permissions(view);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), binding);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                     binding);
    g_object_unref(content);  // the view holds it

    // The others wait until the first page has loaded, so that they do not compete with it for
    // the one web process while the user is waiting for the main window.
    if (view == first_view_) {
      webkit_web_view_load_uri(view, url.c_str());
    } else {
      deferred_loads_.emplace_back(view, std::move(url));
    }
    return view;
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

  struct ViewBinding {
    GtkApp* app;
    std::string label;
    std::string url;
    // Loading again after its web process died, and not finished yet.
    bool recovering = false;
    bool loaded_once = false;
  };

  static gboolean on_script_message(WebKitUserContentManager* /*content*/, JSCValue* message,
                                    WebKitScriptMessageReply* reply, gpointer data) {
    auto* binding = static_cast<ViewBinding*>(data);
    GtkApp* app = binding->app;
    GtkShellWindow* window = app->find_gtk_window(binding->label);
    const char* current = window != nullptr && window->view() != nullptr
                              ? webkit_web_view_get_uri(window->view())
                              : nullptr;
    std::string uri = current != nullptr ? current : "";
    CallOrigin origin{binding->label, is_own_page_url(uri)};

    char* text = jsc_value_is_string(message) ? jsc_value_to_string(message) : nullptr;
    std::function<void()> answered = trace_page_call(text != nullptr ? text : "");
    auto pending = std::make_shared<PendingWebReply>(reply, jsc_value_get_context(message));
    // The reply object belongs to WebKit and may only be touched, and released, on the UI
    // thread: the sink hands its only reference over to the UI thread rather than keeping a
    // copy that a task thread would drop last.
    CommandReply answer([pending = std::move(pending),
                         answered = std::move(answered)](CommandResult result) mutable {
      std::string reply_json = reply_text(result);
      run_on_ui([pending = std::move(pending), reply_json = std::move(reply_json),
                 answered = std::move(answered)]() mutable {
        pending->answer(reply_json);
        pending.reset();
        if (answered) answered();
      });
    });

    if (text == nullptr) {
      answer.fail("page call refused: the message is not text");
      return TRUE;
    }
    app->dispatcher_.dispatch_message(text, *app, origin, std::move(answer));
    g_free(text);
    return TRUE;
  }

  // The windows show our own pages only; any other navigation is refused.
  static gboolean on_decide_policy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer /*data*/) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(navigation);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    if (uri == nullptr || !is_own_page_url(uri)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }

  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* binding = static_cast<ViewBinding*>(data);
    GtkApp* app = binding->app;
    if (event == WEBKIT_LOAD_STARTED) {
      app->hub_.forget(binding->label);
      for (auto& service : app->services_) service->page_replaced(binding->label);
      for (auto& service : app->core_services_) service->page_replaced(binding->label);
    }
    if (event != WEBKIT_LOAD_FINISHED) return;
    binding->recovering = false;
    note_page_loaded(binding->label, view);
    if (view == app->first_view_) app->start_deferred_loads();
    if (!binding->loaded_once) {
      binding->loaded_once = true;
      app->prepare_once_all_pages_loaded();
    }
  }

  // What the first use of a service or of the status pill would wait for is prepared once the
  // pages are up, so that the first hotkey run after start runs as fast as the later ones.
  void prepare_once_all_pages_loaded() {
    for (const auto& binding : bindings_) {
      if (!binding->loaded_once) return;
    }
    for (auto* list : {&services_, &core_services_}) {
      for (auto& service : *list) service->pages_loaded();
    }
    // The first status pill would otherwise set up the reading of the screen under it itself.
    if (std::any_of(windows_.begin(), windows_.end(),
                    [](const auto& window) { return window->definition().transparent; })) {
      ScreenBackdrop::prepare(gdk_screen_get_default());
    }
  }

  // The pages are the program: the main page runs every hotkey action, so a page whose web
  // process died (a crash, the memory killer, a kill by hand) would leave a tray icon that takes
  // hotkeys and does nothing. The page loads again and starts over as at start-up: a window
  // that starts hidden (the status pill, the review popup) is hidden, since no run that showed
  // it survives. A page whose process dies again before it has finished loading again is left,
  // so a page that cannot load does not start web processes without end.
  static void on_web_process_terminated(WebKitWebView* view,
                                        WebKitWebProcessTerminationReason reason, gpointer data) {
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    auto* binding = static_cast<ViewBinding*>(data);
    const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed"
                      : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                          ? "exceeded its memory limit"
                          : "was ended";
    if (binding->recovering) {
      log_line("Pages", "The web process of page " + binding->label + " " + why +
                            " again before the page loaded; not loading it again");
      return;
    }
    binding->recovering = true;
    log_line("Pages",
             "The web process of page " + binding->label + " " + why + "; loading the page again");
    if (GtkShellWindow* window = binding->app->find_gtk_window(binding->label);
        window != nullptr && !window->definition().visible) {
      (void)window->hide();
    }
    webkit_web_view_load_uri(view, binding->url.c_str());
  }

  void start_deferred_loads() {
    for (auto& [view, url] : deferred_loads_) webkit_web_view_load_uri(view, url.c_str());
    deferred_loads_.clear();
  }

  void deliver_event(const std::string& label, const std::string& name, const std::string& json) {
    // Both texts go in as JSON string literals, so nothing in them can change the script.
    std::string script = "window.__KESTRO_BRIDGE__&&window.__KESTRO_BRIDGE__.__deliver(" +
                         dump_json(Json(name)) + "," + dump_json(Json(json)) + ");";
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
  std::unique_ptr<Desktop> desktop_;
  PlainClipboard* plain_clipboard_ = nullptr;
  EventHub hub_;
  CallDispatcher dispatcher_;
  TaskRuntime tasks_;
  WebKitWebContext* web_context_ = nullptr;
  WebKitWebView* first_view_ = nullptr;
  std::vector<std::pair<WebKitWebView*, std::string>> deferred_loads_;
  std::vector<std::unique_ptr<GtkShellWindow>> windows_;
  std::vector<std::unique_ptr<ViewBinding>> bindings_;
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

Result<std::unique_ptr<ShellApp>> GtkShellBuilder::build(AppContext context) {
  if (context.assets == nullptr) return make_error("the configuration has no pages");
  if (!make_desktop_) return make_error("no desktop adapter is registered");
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
  auto desktop = make_desktop_();
  if (!desktop) return std::move(desktop).take_error();
  auto app = std::make_unique<GtkApp>(std::move(context), std::move(services_),
                                      std::move(setup_hook_), std::move(window_event_hook_),
                                      std::move(command_handler_), std::move(desktop).value());
  if (auto ready = app->initialise_services(); !ready) return std::move(ready).take_error();
  return std::unique_ptr<ShellApp>(std::move(app));
}

}  // namespace kestro
