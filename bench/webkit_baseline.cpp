// The floor the start-up and memory figures are measured against: the smallest WebKitGTK program
// that shows a page. One window with one inline page, or (--views 3) one visible window and two
// hidden ones whose views are related to the first, the shape of Kestro's three windows. It takes
// the same rendering choice Kestro takes where there is no GPU, so that the comparison is of
// what each program does on top of the web engine, not of the engine's modes.
//
// With --pages BASE, the three views load Kestro's own three pages (index.html, overlay.html,
// review.html from BASE, the folder of the built page files, served through a scheme of this
// program's own as Kestro serves them, or a URL; the later two once the first has loaded, as
// Kestro loads them) in place of the inline page: the engine's own cost of the pages, without the
// shell around them (the pages find no bridge and run as in a plain browser).
// --rest additionally hides the first window 2 s after its page has loaded, as Kestro's main
// window goes to the tray.
//
// Prints "baseline: page loaded N" on standard error when view N has loaded its page. With
// --round-trip, the page then times the same sequence of calls the bench makes through Kestro's
// bridge, against a script message handler that answers at once, and prints
// "baseline: round trips [...]" (milliseconds a call, per batch of 20): the engine's own floor
// for a page call. --round-trip-after-idle times single calls, each after the page has waited
// 100 ms, as each step of a hotkey run comes after a wait (the capture's, the paste's, the
// provider's), and prints them the same way, a call each: the engine's own figure for one step's
// round trip once the processes have idled. --round-trip-beside-pill BASE times the same loop while
// a second, related view shows Kestro's status pill (overlay.html under BASE) working, in a small
// transparent window as Kestro shows it: the engine's own price of a page call while the pill's
// beam and ring turn in the same web process. The pill's page finds no bridge, so a style sheet
// holds it in view; its clock does not tick. Built by bench/run.sh only; never installed.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

namespace {

bool has_gpu_render_node() {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ignored)) {
    if (entry.path().filename().string().rfind("renderD", 0) == 0) return true;
  }
  return false;
}

const char kPage[] =
    "<!doctype html><html lang=\"en\"><head><meta charset=\"UTF-8\"><title>Baseline</title>"
    "</head><body><div id=\"root\">Baseline</div></body></html>";

// The bench's round-trip loops (bench/shell_bench.py), with the handler answering in place of
// Kestro's bridge. Each fills `perCall` with milliseconds a call.
const char kBackToBackLoop[] =
    "  for (let i = 0; i < 200; i++) await call();"
    "  for (let batch = 0; batch < 300; batch++) {"
    "    const t0 = performance.now();"
    "    for (let i = 0; i < 20; i++) await call();"
    "    perCall.push((performance.now() - t0) / 20);"
    "  }";

const char kAfterIdleLoop[] =
    "  for (let i = 0; i < 50; i++) await call();"
    "  for (let i = 0; i < 100; i++) {"
    "    await new Promise((resolve) => setTimeout(resolve, 100));"
    "    const t0 = performance.now();"
    "    await call();"
    "    perCall.push(performance.now() - t0);"
    "  }";

std::string round_trip_page(const char* loop) {
  return std::string(
             "<!doctype html><html lang=\"en\"><head><meta charset=\"UTF-8\"><title>Baseline"
             "</title></head><body><div id=\"root\">Baseline</div><script>"
             "window.addEventListener('load', () => setTimeout(async () => {"
             "  const call = () => window.webkit.messageHandlers.bench.postMessage("
             "      JSON.stringify({cmd: 'is_own_window', args: {hwndVal: 0}}));"
             "  const perCall = [];") +
         loop +
         "  window.webkit.messageHandlers.done.postMessage(JSON.stringify(perCall));"
         "}, 0));"
         "</script></body></html>";
}

gboolean on_bench_call(WebKitUserContentManager* /*content*/, JSCValue* message,
                       WebKitScriptMessageReply* reply, gpointer /*data*/) {
  // Read the argument as Kestro reads a call's text, and answer a small value.
  char* text = jsc_value_to_string(message);
  g_free(text);
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(message), "{\"ok\":false}");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

void on_round_trips_done(WebKitUserContentManager* /*content*/, WebKitJavascriptResult* result,
                         gpointer /*data*/) {
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  g_printerr("baseline: round trips %s\n", text);
  g_free(text);
}

void on_load_changed(WebKitWebView* /*view*/, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  g_printerr("baseline: page loaded %d\n", GPOINTER_TO_INT(data));
}

}  // namespace

const char* const kPageFiles[] = {"index.html", "overlay.html", "review.html"};

// The built page files, served from their folder through a scheme of the program's own, answered
// on the UI thread with no server or socket between, as Kestro serves its pages (from memory;
// these come from the page cache).
const char kPageScheme[] = "bench-page";

const char* content_type_of(const std::string& path) {
  const std::pair<const char*, const char*> known[] = {
      {".html", "text/html"},   {".js", "text/javascript"},   {".css", "text/css"},
      {".woff2", "font/woff2"}, {".woff", "font/woff"},       {".svg", "image/svg+xml"},
      {".png", "image/png"},    {".json", "application/json"}};
  for (const auto& [ending, type] : known) {
    if (path.ends_with(ending)) return type;
  }
  return "application/octet-stream";
}

void serve_page_file(WebKitURISchemeRequest* request, gpointer folder) {
  const std::string path = webkit_uri_scheme_request_get_path(request);
  char* contents = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  const std::string file = static_cast<const char*>(folder) + path;
  if (path.find("..") != std::string::npos ||
      !g_file_get_contents(file.c_str(), &contents, &length, &error)) {
    if (error == nullptr) error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s", path.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GInputStream* stream =
      g_memory_input_stream_new_from_data(contents, static_cast<gssize>(length), g_free);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
  webkit_uri_scheme_response_set_content_type(response, content_type_of(path));
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// The base the pages are loaded from: a URL given as it is, a folder through the program's own
// scheme.
std::string page_base(const char* given) {
  if (g_str_has_prefix(given, "http://") || g_str_has_prefix(given, "https://")) return given;
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, kPageScheme, serve_page_file, g_strdup(given),
                                         g_free);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
  return std::string(kPageScheme) + "://pages/";
}

// As Kestro loads them: the later pages once the first has loaded. Loaded all at once, the review
// page here now and then never finished loading, its files all served.
void load_later_page(WebKitWebView* first, WebKitLoadEvent event, gpointer later) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  g_signal_handlers_disconnect_by_func(first, reinterpret_cast<gpointer>(load_later_page), later);
  auto* view = WEBKIT_WEB_VIEW(later);
  webkit_web_view_load_uri(view,
                           static_cast<const char*>(g_object_get_data(G_OBJECT(view), "page-uri")));
}

gboolean hide_window(gpointer window) {
  gtk_widget_hide(GTK_WIDGET(window));
  return G_SOURCE_REMOVE;
}

void on_first_page_loaded(WebKitWebView* view, WebKitLoadEvent event, gpointer window) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_first_page_loaded),
                                       window);
  g_timeout_add(2000, hide_window, window);
}

// The pill's page held in its working look: shown, beam and ring turning.
const char kPillInView[] =
    ".stage, .stage[data-visible] { opacity: 1 !important; transform: none !important; }";

WebKitSettings* new_settings(bool gpu) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(
      settings,
      gpu ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return settings;
}

// The page's round-trip loop calls "bench" and reports on "done".
void answer_round_trips(WebKitUserContentManager* content) {
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bench", nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "done");
  g_signal_connect(content, "script-message-with-reply-received::bench", G_CALLBACK(on_bench_call),
                   nullptr);
  g_signal_connect(content, "script-message-received::done", G_CALLBACK(on_round_trips_done),
                   nullptr);
}

gboolean load_round_trip_page(gpointer view) {
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), round_trip_page(kBackToBackLoop).c_str(),
                            nullptr);
  return G_SOURCE_REMOVE;
}

void on_pill_loaded(WebKitWebView* pill, WebKitLoadEvent event, gpointer round_trip_view) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  g_signal_handlers_disconnect_by_func(pill, reinterpret_cast<gpointer>(on_pill_loaded),
                                       round_trip_view);
  // Past the pill's entrance, so that the loop meets it turning, as a run's steps do.
  g_timeout_add(1000, load_round_trip_page, round_trip_view);
}

int round_trip_beside_pill(int argc, char** argv, const char* pages) {
  const bool gpu = has_gpu_render_node();
  if (!gpu) {
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
    g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
  }
  gtk_init(&argc, &argv);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  answer_round_trips(content);
  WebKitSettings* settings = new_settings(gpu);
  auto* calls = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings,
                                             "user-content-manager", content, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  GtkWidget* main_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(main_window), 1120, 760);
  g_signal_connect(main_window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_container_add(GTK_CONTAINER(main_window), GTK_WIDGET(calls));
  gtk_widget_show_all(main_window);

  WebKitUserContentManager* pill_content = webkit_user_content_manager_new();
  WebKitUserStyleSheet* in_view =
      webkit_user_style_sheet_new(kPillInView, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                  WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(pill_content, in_view);
  webkit_user_style_sheet_unref(in_view);
  settings = new_settings(gpu);
  auto* pill =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", calls, "settings",
                                   settings, "user-content-manager", pill_content, nullptr));
  g_object_unref(settings);
  g_object_unref(pill_content);
  const GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(pill, &clear);
  // Kestro's pill window: 280 x 96, transparent, above the others, near the foot of the screen.
  GtkWidget* pill_window = gtk_window_new(GTK_WINDOW_POPUP);
  GdkScreen* screen = gtk_widget_get_screen(pill_window);
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) {
    gtk_widget_set_visual(pill_window, rgba);
  }
  gtk_widget_set_app_paintable(pill_window, TRUE);
  gtk_window_set_default_size(GTK_WINDOW(pill_window), 280, 96);
  GdkRectangle area{0, 0, 1024, 768};
  if (GdkMonitor* monitor = gdk_display_get_monitor(gdk_screen_get_display(screen), 0)) {
    gdk_monitor_get_geometry(monitor, &area);
  }
  gtk_window_move(GTK_WINDOW(pill_window), area.x + (area.width - 280) / 2,
                  area.y + area.height - 96 - 48);
  gtk_container_add(GTK_CONTAINER(pill_window), GTK_WIDGET(pill));
  g_signal_connect(pill, "load-changed", G_CALLBACK(on_pill_loaded), calls);
  webkit_web_view_load_uri(pill, (page_base(pages) + "overlay.html").c_str());
  gtk_widget_show_all(pill_window);
  gtk_main();
  return 0;
}

int main(int argc, char** argv) {
  int views = 1;
  const char* round_trip = nullptr;  // the loop of the page that times the calls, if any
  const char* pages = nullptr;
  bool rest = false;
  if (argc == 3 && std::strcmp(argv[1], "--views") == 0) views = std::atoi(argv[2]);
  if (argc == 2 && std::strcmp(argv[1], "--round-trip") == 0) round_trip = kBackToBackLoop;
  if (argc == 2 && std::strcmp(argv[1], "--round-trip-after-idle") == 0) {
    round_trip = kAfterIdleLoop;
  }
  if (argc == 3 && std::strcmp(argv[1], "--round-trip-beside-pill") == 0) {
    return round_trip_beside_pill(argc, argv, argv[2]);
  }
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--pages") == 0) {
    pages = argv[2];
    views = 3;
    rest = argc == 4 && std::strcmp(argv[3], "--rest") == 0;
  }
  if (views < 1 || views > 3) {
    g_printerr(
        "usage: %s [--views 1|2|3 | --round-trip | --round-trip-after-idle | "
        "--round-trip-beside-pill BASE | --pages BASE "
        "[--rest]]\n",
        argv[0]);
    return 2;
  }
  const bool gpu = has_gpu_render_node();
  if (!gpu) {
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
    g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
  }
  gtk_init(&argc, &argv);

  const std::string base = pages != nullptr ? page_base(pages) : std::string();
  WebKitWebView* first = nullptr;
  for (int i = 0; i < views; ++i) {
    WebKitSettings* settings = new_settings(gpu);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    if (round_trip != nullptr) answer_round_trips(content);
    WebKitWebView* view =
        first == nullptr
            ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings,
                                           "user-content-manager", content, nullptr))
            : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", first, "settings",
                                           settings, "user-content-manager", content, nullptr));
    g_object_unref(settings);
    g_object_unref(content);  // the view holds it
    if (first == nullptr) first = view;

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // Kestro's main window's size: the window's backing store is memory too.
    gtk_window_set_default_size(GTK_WINDOW(window), 1120, 760);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), GINT_TO_POINTER(i + 1));
    if (pages != nullptr) {
      std::string uri = base + kPageFiles[i];
      if (view == first) {
        webkit_web_view_load_uri(view, uri.c_str());
      } else {
        g_object_set_data_full(G_OBJECT(view), "page-uri", g_strdup(uri.c_str()), g_free);
        g_signal_connect(first, "load-changed", G_CALLBACK(load_later_page), view);
      }
      if (i == 0 && rest) {
        g_signal_connect(view, "load-changed", G_CALLBACK(on_first_page_loaded), window);
      }
    } else {
      webkit_web_view_load_html(
          view, round_trip != nullptr ? round_trip_page(round_trip).c_str() : kPage, nullptr);
    }
    // Only the first window is shown, as in Kestro; the others are realised but hidden.
    if (i == 0) {
      gtk_widget_show_all(window);
    } else {
      gtk_widget_show(GTK_WIDGET(view));
      gtk_widget_realize(window);
    }
  }
  gtk_main();
  return 0;
}
