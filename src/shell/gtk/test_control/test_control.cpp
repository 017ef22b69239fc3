#include "shell/gtk/test_control/test_control.hpp"

#include <cairo.h>
#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "shell/gtk/gtk_window.hpp"
#include "shell/gtk/main_loop_listener.hpp"

// Protocol: one JSON object per line in each direction.
//   {"id": 1, "op": "eval", "window": "main", "script": "return await ..."}
//       runs the script as the body of an async function in that page; answers its value
//   {"id": 2, "op": "windows"}   answers [{"label", "xid", "visible"}]
//   {"id": 3, "op": "snapshot", "window": "main", "path": "/tmp/main.png"}
//       writes what the web view shows now as a PNG file; answers its [width, height]
// Answers: {"id": 1, "ok": true, "value": ...} or {"id": 1, "ok": false, "error": "..."}.

namespace kestro {
namespace {

struct Session {
  Session(TestControlHost* h, GSocketConnection* c)
      : host(h),
        connection(G_SOCKET_CONNECTION(g_object_ref(c))),
        input(g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(c)))),
        output(g_io_stream_get_output_stream(G_IO_STREAM(c))) {}
  ~Session() {
    g_object_unref(input);
    g_object_unref(connection);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  TestControlHost* host;
  GSocketConnection* connection;
  GDataInputStream* input;
  GOutputStream* output;
};

void write_line(Session& session, const Json& answer) {
  std::string line = dump_json(answer) + "\n";
  g_output_stream_write_all(session.output, line.data(), line.size(), nullptr, nullptr, nullptr);
}

Json failure(const Json& id, std::string text) {
  return Json{{"id", id}, {"ok", false}, {"error", std::move(text)}};
}

struct EvalRequest {
  std::shared_ptr<Session> session;
  Json id;
};

void on_eval_done(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<EvalRequest> request(static_cast<EvalRequest*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                          result, &error);
  if (value == nullptr) {
    write_line(*request->session,
               failure(request->id, error != nullptr ? error->message : "failed"));
    if (error != nullptr) g_error_free(error);
    return;
  }
  Json answer = {{"id", request->id}, {"ok", true}, {"value", nullptr}};
  if (!jsc_value_is_undefined(value)) {
    char* json = jsc_value_to_json(value, 0);
    if (json != nullptr) {
      auto parsed = parse_json(json, 256);
      if (parsed) answer["value"] = std::move(parsed).value();
      g_free(json);
    }
  }
  g_object_unref(value);
  write_line(*request->session, answer);
}

struct SnapshotRequest {
  std::shared_ptr<Session> session;
  Json id;
  std::string path;
};

void on_snapshot_done(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<SnapshotRequest> request(static_cast<SnapshotRequest*>(data));
  GError* error = nullptr;
  cairo_surface_t* surface =
      webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (surface == nullptr) {
    write_line(*request->session,
               failure(request->id, error != nullptr ? error->message : "no snapshot"));
    if (error != nullptr) g_error_free(error);
    return;
  }
  cairo_status_t written = cairo_surface_write_to_png(surface, request->path.c_str());
  Json size = Json::array(
      {cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface)});
  cairo_surface_destroy(surface);
  if (written != CAIRO_STATUS_SUCCESS) {
    return write_line(*request->session, failure(request->id, cairo_status_to_string(written)));
  }
  write_line(*request->session, Json{{"id", request->id}, {"ok", true}, {"value", size}});
}

void handle_request(const std::shared_ptr<Session>& session, const std::string& line) {
  auto parsed = parse_json(line);
  if (!parsed || !parsed.value().is_object())
    return write_line(*session, failure(nullptr, "bad request"));
  Json request = std::move(parsed).value();
  Json id = request.value("id", Json(nullptr));
  std::string op = request.value("op", "");

  if (op == "windows") {
    Json list = Json::array();
    for (GtkShellWindow* w : session->host->windows()) {
      list.push_back(
          {{"label", w->label()}, {"xid", w->native_handle()}, {"visible", w->is_visible()}});
    }
    return write_line(*session, Json{{"id", id}, {"ok", true}, {"value", list}});
  }
  if (op == "eval") {
    GtkShellWindow* window = session->host->find_window(request.value("window", "main"));
    if (window == nullptr || window->view() == nullptr) {
      return write_line(*session, failure(id, "no such window"));
    }
    std::string script = request.value("script", "");
    auto* pending = new EvalRequest{session, id};
    webkit_web_view_call_async_javascript_function(
        window->view(), script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
        nullptr, nullptr, on_eval_done, pending);
    return;
  }
  if (op == "snapshot") {
    GtkShellWindow* window = session->host->find_window(request.value("window", "main"));
    if (window == nullptr || window->view() == nullptr) {
      return write_line(*session, failure(id, "no such window"));
    }
    auto* pending = new SnapshotRequest{session, id, request.value("path", "")};
    webkit_web_view_get_snapshot(window->view(), WEBKIT_SNAPSHOT_REGION_VISIBLE,
                                 WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr, on_snapshot_done, pending);
    return;
  }
  write_line(*session, failure(id, "unknown op: " + op));
}

void read_next(std::shared_ptr<Session> session);

void on_line(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<Session>> holder(static_cast<std::shared_ptr<Session>*>(data));
  gsize length = 0;
  char* line = g_data_input_stream_read_line_finish_utf8(G_DATA_INPUT_STREAM(source), result,
                                                         &length, nullptr);
  if (line == nullptr) return;  // closed: the session ends with the last reference
  handle_request(*holder, std::string(line, length));
  g_free(line);
  read_next(*holder);
}

void read_next(std::shared_ptr<Session> session) {
  GDataInputStream* input = session->input;
  g_data_input_stream_read_line_async(input, G_PRIORITY_DEFAULT, nullptr, on_line,
                                      new std::shared_ptr<Session>(std::move(session)));
}

class RedirectingTransport : public HttpTransport {
 public:
  RedirectingTransport(std::unique_ptr<HttpTransport> inner,
                       std::vector<std::pair<std::string, std::string>> map)
      : inner_(std::move(inner)), map_(std::move(map)) {}

  void start(std::uint64_t id, HttpRequest request, HttpCallbacks callbacks) override {
    for (const auto& [from, to] : map_) {
      if (request.url.rfind(from, 0) == 0) {
        request.url = to + request.url.substr(from.size());
        break;
      }
    }
    inner_->start(id, std::move(request), std::move(callbacks));
  }
  void cancel(std::uint64_t id) override { inner_->cancel(id); }
  void resume(std::uint64_t id) override { inner_->resume(id); }
  void prepare() override { inner_->prepare(); }

 private:
  std::unique_ptr<HttpTransport> inner_;
  std::vector<std::pair<std::string, std::string>> map_;
};

}  // namespace

std::unique_ptr<HttpTransport> transport_for_tests(std::unique_ptr<HttpTransport> transport) {
  const char* text = g_getenv("KESTRO_TEST_URL_MAP");
  if (text == nullptr || text[0] == '\0') return transport;
  std::vector<std::pair<std::string, std::string>> map;
  std::string all(text);
  std::size_t start = 0;
  while (start <= all.size()) {
    std::size_t end = all.find(';', start);
    if (end == std::string::npos) end = all.size();
    std::string entry = all.substr(start, end - start);
    std::size_t equals = entry.find('=');
    if (equals != std::string::npos)
      map.emplace_back(entry.substr(0, equals), entry.substr(equals + 1));
    start = end + 1;
  }
  return std::make_unique<RedirectingTransport>(std::move(transport), std::move(map));
}

void start_test_control(TestControlHost host) {
  const char* path = g_getenv("KESTRO_TEST_SOCKET");
  if (path == nullptr || path[0] == '\0') return;
  auto* kept = new TestControlHost(std::move(host));  // lives as long as the process
  auto listening = listen_on_main_loop(path, [kept](GSocketConnection* connection) {
    read_next(std::make_shared<Session>(kept, connection));
  });
  if (!listening) std::fprintf(stderr, "kestro-test: %s\n", listening.error().c_str());
}

void note_page_loaded(std::string_view label, WebKitWebView* view) {
  // The moment the web engine reports the load finished, the same event the start-up benchmark
  // takes from the minimal WebKitGTK program; "page loaded" below comes one script round trip
  // later, once the page also answers.
  std::fprintf(stderr, "kestro-test: page load finished %.*s\n", static_cast<int>(label.size()),
               label.data());
  std::fflush(stderr);
  static constexpr char kWaitComplete[] =
      "if (document.readyState !== 'complete')"
      "  await new Promise((done) => addEventListener('load', done, {once: true}));"
      "return true;";
  auto* name = new std::string(label);
  webkit_web_view_call_async_javascript_function(
      view, kWaitComplete, -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::string> loaded(static_cast<std::string*>(data));
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, nullptr);
        if (value == nullptr) return;  // the page went away meanwhile
        g_object_unref(value);
        std::fprintf(stderr, "kestro-test: page loaded %s\n", loaded->c_str());
        std::fflush(stderr);
      },
      name);
}

void note_asset_served(std::string_view path) {
  std::fprintf(stderr, "kestro-test: asset served %.*s\n", static_cast<int>(path.size()),
               path.data());
  std::fflush(stderr);
}

bool tracing_calls() {
  static const bool tracing = g_getenv("KESTRO_TEST_TRACE_CALLS") != nullptr;
  return tracing;
}

void trace_event_sent(std::string_view label, std::string_view name) {
  if (!tracing_calls()) return;
  std::fprintf(stderr, "kestro-test: event %.*s %.*s %lld\n", static_cast<int>(name.size()),
               name.data(), static_cast<int>(label.size()), label.data(),
               static_cast<long long>(g_get_real_time()));
  std::fflush(stderr);
}

std::function<void()> trace_page_call(std::string_view message) {
  if (!tracing_calls()) return {};
  auto parsed = parse_json(message);
  std::string name = parsed && parsed.value().is_object() && parsed.value().contains("cmd") &&
                             parsed.value()["cmd"].is_string()
                         ? parsed.value()["cmd"].get<std::string>()
                         : std::string("?");
  const gint64 received = g_get_real_time();
  return [name = std::move(name), received] {
    std::fprintf(stderr, "kestro-test: call %s %lld %lld\n", name.c_str(),
                 static_cast<long long>(received), static_cast<long long>(g_get_real_time()));
    std::fflush(stderr);
  };
}

void apply_test_updater_settings(UpdaterOptions& options) {
  if (const char* endpoint = g_getenv("KESTRO_TEST_UPDATE_ENDPOINT"); endpoint && *endpoint) {
    options.endpoint_override = endpoint;
    options.allow_plain_http = true;
  }
  if (const char* key = g_getenv("KESTRO_TEST_UPDATE_PUBKEY"); key && *key) {
    options.pubkey_override = key;
  }
  if (const char* stall = g_getenv("KESTRO_TEST_UPDATE_STALL_SECONDS"); stall && *stall) {
    options.stall_seconds = std::max(1L, std::strtol(stall, nullptr, 10));
  }
  // The check's and the download's whole time, so that a test of a host that never stops
  // sending ends in seconds rather than minutes.
  if (const char* deadline = g_getenv("KESTRO_TEST_UPDATE_DEADLINE_SECONDS");
      deadline && *deadline) {
    options.check_deadline_seconds = std::max(1L, std::strtol(deadline, nullptr, 10));
    options.download_deadline_seconds = options.check_deadline_seconds;
  }
}

}  // namespace kestro
