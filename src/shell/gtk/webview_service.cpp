#include "shell/gtk/webview_service.hpp"

#include "core/json_args.hpp"

namespace kestro {
namespace {

// Positions (within the window) and sizes are answered in physical pixels, like the window
// service's.
class WebviewService : public ShellService {
 public:
  WebviewService(std::function<GtkShellWindow*(std::string_view)> find,
                 std::function<std::vector<GtkShellWindow*>()> all)
      : find_(std::move(find)), all_(std::move(all)) {}

  std::string_view name() const override { return "webview"; }
  Result<void> initialise(AppHandle& /*app*/) override { return success(); }

  void call(PageCall& call, const UrlScope& /*scope*/) override {
    const std::string& op = call.name;
    if (op == "webview.get_all_webviews") {
      Json views = Json::array();
      for (GtkShellWindow* w : all_()) {
        if (w->view() != nullptr) views.push_back(Json{{"label", w->label()}, {"window_label", w->label()}});
      }
      return call.reply.ok(std::move(views));
    }
    // Opening the inspector would hand a page's viewer the whole program (the bridge, the
    // stored settings); it stays closed in every build.
    if (op == "webview.internal_toggle_devtools") return call.reply.fail(std::string(kNoDeveloperTools));
    if (op != "webview.webview_position" && op != "webview.webview_size") {
      return call.reply.fail("command " + op + " not found");
    }
    auto label = ArgReader(op, call.args).optional_text("label");
    if (!label) return call.reply.fail(label.error());
    GtkShellWindow* window = find_(label.value().value_or(call.window_label));
    if (window == nullptr || !window->alive() || window->view() == nullptr) {
      return call.reply.fail("webview not found");
    }
    GtkWidget* view = GTK_WIDGET(window->view());
    const int scale = gtk_widget_get_scale_factor(view);
    if (op == "webview.webview_size") {
      return call.reply.ok(Json{{"width", gtk_widget_get_allocated_width(view) * scale},
                                {"height", gtk_widget_get_allocated_height(view) * scale}});
    }
    // While a hidden window's page is parked elsewhere, the view still fills its window.
    int x = 0, y = 0;
    if (gtk_widget_translate_coordinates(view, GTK_WIDGET(window->gtk_window()), 0, 0, &x, &y) == FALSE) {
      x = y = 0;
    }
    call.reply.ok(Json{{"x", x * scale}, {"y", y * scale}});
  }

 private:
  std::function<GtkShellWindow*(std::string_view)> find_;
  std::function<std::vector<GtkShellWindow*>()> all_;
};

}  // namespace

std::unique_ptr<ShellService> make_webview_service(
    std::function<GtkShellWindow*(std::string_view label)> find,
    std::function<std::vector<GtkShellWindow*>()> all) {
  return std::make_unique<WebviewService>(std::move(find), std::move(all));
}

}  // namespace kestro
