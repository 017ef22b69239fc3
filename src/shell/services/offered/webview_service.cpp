#include "core/json_args.hpp"
#include "shell/service_operations.hpp"
#include "shell/services/offered/offered_services.hpp"

namespace kestro {
namespace {

// The operations that name no web view by a "label".
using WebviewsOperation = ServiceOperation<void (*)(PageCall& call, PageWindows& windows)>;
constexpr WebviewsOperation kWebviewsOperations[] = {
    {"webview.get_all_webviews",
     [](PageCall& call, PageWindows& windows) {
       Json views = Json::array();
       for (const std::string& label : windows.labels()) {
         auto window = windows.state(label);
         if (window && window->view_size) {
           views.push_back(Json{{"label", label}, {"window_label", label}});
         }
       }
       call.reply.ok(std::move(views));
     }},
    // Opening the inspector would hand a page's viewer the whole program (the bridge, the
    // stored settings); it stays closed in every build.
    {"webview.internal_toggle_devtools",
     [](PageCall& call, PageWindows& /*windows*/) {
       call.reply.fail(std::string(kNoDeveloperTools));
     }},
};

// The operations on one web view, named by "label" (the calling window's when there is none);
// positions within the window and sizes are answered in physical pixels, like the window
// service's.
using WebviewOperation = ServiceOperation<void (*)(PageCall& call, const PageWindowState& window)>;
constexpr WebviewOperation kWebviewOperations[] = {
    // While a hidden window's page is parked elsewhere, the view still fills its window.
    {"webview.webview_position",
     [](PageCall& call, const PageWindowState& window) {
       call.reply.ok(
           physical_position_json(window.view_position.value_or(LogicalPoint{}), window.scale));
     }},
    {"webview.webview_size",
     [](PageCall& call, const PageWindowState& window) {
       call.reply.ok(physical_size_json(*window.view_size, window.scale));
     }},
};

class WebviewService : public ShellService {
 public:
  explicit WebviewService(std::shared_ptr<PageWindows> windows) : windows_(std::move(windows)) {}

  std::string_view name() const override { return "webview"; }
  Result<void> initialise(AppHandle& /*app*/) override { return success(); }

  void call(PageCall& call, const UrlScope& /*scope*/) override {
    if (auto* run = find_operation(kWebviewsOperations, call.name)) return (*run)(call, *windows_);
    auto* run = find_operation(kWebviewOperations, call.name);
    if (run == nullptr) return call.reply.fail("command " + call.name + " not found");
    auto label = ArgReader(call.name, call.args).optional_text("label");
    if (!label) return call.reply.fail(label.error());
    auto window = windows_->state(label.value().value_or(call.window_label));
    if (!window || !window->view_size) return call.reply.fail("webview not found");
    (*run)(call, *window);
  }

  std::vector<std::string_view> operations() const override {
    return operation_names(kWebviewsOperations, kWebviewOperations);
  }

 private:
  std::shared_ptr<PageWindows> windows_;
};

}  // namespace

std::unique_ptr<ShellService> make_webview_service(std::shared_ptr<PageWindows> windows) {
  return std::make_unique<WebviewService>(std::move(windows));
}

}  // namespace kestro
