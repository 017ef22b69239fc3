#include "shell/gtk/page_views.hpp"

#include "shell/gtk/asset_scheme.hpp"
#include "shell/gtk/bridge_script.hpp"
#include "shell/gtk/media_permission_gtk.hpp"
#include "shell/gtk/web_context.hpp"

namespace kestro {
namespace {

gboolean on_script_message(WebKitUserContentManager* /*content*/, JSCValue* message,
                           WebKitScriptMessageReply* reply, gpointer data);

// The windows show our own pages only; any other navigation is refused.
gboolean on_decide_policy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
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

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* page = static_cast<PageViews::Page*>(data);
  page->views->load_changed(*page, view, event);
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  auto* page = static_cast<PageViews::Page*>(data);
  page->views->web_process_terminated(*page, view, reason);
}

}  // namespace

PageViews::PageViews(const EmbeddedAssetTable& assets, PageViewHooks hooks)
    : hooks_(std::move(hooks)),
      context_(make_web_context(
          assets, [this](std::string_view label, std::string_view query, WebKitWebView* asking) {
            GtkShellWindow* window = hooks_.find_window ? hooks_.find_window(label) : nullptr;
            if (window == nullptr || asking == nullptr || window->view() != asking)
              return std::vector<std::uint8_t>{};
            return window->backdrop_image(query);
          })) {}

PageViews::~PageViews() {
  g_object_unref(context_);
}

// The first view starts loading at once, so the web process starts while the windows are still
// being built.
WebKitWebView* PageViews::create_view(const WindowDefinition& definition) {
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

  WebKitSettings* settings = make_page_settings();
  // One web process for all three pages: the later views are related to the first.
  WebKitWebView* view = nullptr;
  if (first_view_ == nullptr) {
    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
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
  auto* page = new Page{this, label, url};
  pages_.emplace_back(page);
  g_signal_connect(content, "script-message-with-reply-received::kestro",
                   G_CALLBACK(on_script_message), page);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  decide_permissions(view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), page);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), page);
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

void PageViews::serve_call(const Page& page, JSCValue* message, WebKitScriptMessageReply* reply) {
  GtkShellWindow* window = hooks_.find_window(page.label);
  const char* current = window != nullptr && window->view() != nullptr
                            ? webkit_web_view_get_uri(window->view())
                            : nullptr;
  std::string uri = current != nullptr ? current : "";
  serve_page_call(message, reply, CallOrigin{page.label, is_own_page_url(uri)}, hooks_.dispatch);
}

namespace {

gboolean on_script_message(WebKitUserContentManager* /*content*/, JSCValue* message,
                           WebKitScriptMessageReply* reply, gpointer data) {
  auto* page = static_cast<PageViews::Page*>(data);
  page->views->serve_call(*page, message, reply);
  return TRUE;
}

}  // namespace

}  // namespace kestro
