// How the page views load: the later pages once the first has loaded, the shell told once every
// page is up, and a page whose web process died loaded again.

#include <algorithm>

#include "core/log_line.hpp"
#include "shell/gtk/page_views.hpp"
#include "shell/gtk/test_control/test_control.hpp"

namespace kestro {

void PageViews::load_changed(Page& page, WebKitWebView* view, WebKitLoadEvent event) {
  if (event == WEBKIT_LOAD_STARTED) hooks_.load_started(page.label);
  if (event != WEBKIT_LOAD_FINISHED) return;
  page.recovering = false;
  note_page_loaded(page.label, view);
  if (view == first_view_) start_deferred_loads();
  if (page.loaded_once) return;
  page.loaded_once = true;
  if (std::all_of(pages_.begin(), pages_.end(), [](const auto& each) { return each->loaded_once; }))
    hooks_.all_loaded();
}

void PageViews::start_deferred_loads() {
  for (auto& [view, url] : deferred_loads_) webkit_web_view_load_uri(view, url.c_str());
  deferred_loads_.clear();
}

// The pages are the program: the main page runs every hotkey action, so a page whose web
// process died (a crash, the memory killer, a kill by hand) would leave a tray icon that takes
// hotkeys and does nothing. The page loads again and starts over as at start-up: a window
// that starts hidden (the status pill, the review popup) is hidden, since no run that showed
// it survives. A page whose process dies again before it has finished loading again is left,
// so a page that cannot load does not start web processes without end.
void PageViews::web_process_terminated(Page& page, WebKitWebView* view,
                                       WebKitWebProcessTerminationReason reason) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed"
                    : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                        ? "exceeded its memory limit"
                        : "was ended";
  if (page.recovering) {
    log_line("Pages", "The web process of page " + page.label + " " + why +
                          " again before the page loaded; not loading it again");
    return;
  }
  page.recovering = true;
  log_line("Pages",
           "The web process of page " + page.label + " " + why + "; loading the page again");
  if (GtkShellWindow* window = hooks_.find_window(page.label);
      window != nullptr && !window->definition().visible) {
    (void)window->hide();
  }
  webkit_web_view_load_uri(view, page.url.c_str());
}

}  // namespace kestro
