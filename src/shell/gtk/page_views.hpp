#pragma once
// The pages' web views: one web context and one web process for them all, each view with the
// bridge of its window. The first page loads at once, the others once it has loaded; a page whose
// web process dies loads again.

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/embedded_assets.hpp"
#include "shell/gtk/gtk_window.hpp"
#include "shell/gtk/page_bridge.hpp"
#include "shell/window_definition.hpp"

namespace kestro {

// What the views need from the shell that owns their windows.
struct PageViewHooks {
  // The live window with this label, or nullptr.
  std::function<GtkShellWindow*(std::string_view label)> find_window;
  PageCallDispatch dispatch;
  // A page starts loading, again or the first time: what the page before it held is forgotten.
  std::function<void(const std::string& label)> load_started;
  // Every page has loaded once.
  std::function<void()> all_loaded;
};

class PageViews {
 public:
  PageViews(const EmbeddedAssetTable& assets, PageViewHooks hooks);
  ~PageViews();
  PageViews(const PageViews&) = delete;
  PageViews& operator=(const PageViews&) = delete;

  // The view of one window, with its bridge; its window takes it.
  WebKitWebView* create_view(const WindowDefinition& definition);

  // One page as its signal handlers see it.
  struct Page {
    PageViews* views;
    std::string label;
    std::string url;
    // Loading again after its web process died, and not finished yet.
    bool recovering = false;
    bool loaded_once = false;
  };

  // A page's call through its bridge.
  void serve_call(const Page& page, JSCValue* message, WebKitScriptMessageReply* reply);
  // Loads and crashes (page_loads.cpp).
  void load_changed(Page& page, WebKitWebView* view, WebKitLoadEvent event);
  void web_process_terminated(Page& page, WebKitWebView* view,
                              WebKitWebProcessTerminationReason reason);

 private:
  void start_deferred_loads();

  PageViewHooks hooks_;
  WebKitWebContext* context_;
  WebKitWebView* first_view_ = nullptr;
  std::vector<std::pair<WebKitWebView*, std::string>> deferred_loads_;
  std::vector<std::unique_ptr<Page>> pages_;
};

}  // namespace kestro
