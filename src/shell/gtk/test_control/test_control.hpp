#pragma once
// A control socket for the integration tests and benchmarks, built only into test builds: it
// lets a test run script in a page (through the page's real bridge) and list the windows.

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "shell/services/http/http_transport.hpp"
#include "shell/services/services.hpp"

namespace kestro {

class GtkShellWindow;

struct TestControlHost {
  std::function<GtkShellWindow*(std::string_view label)> find_window;
  std::function<std::vector<GtkShellWindow*>()> windows;
};

// Listens on the Unix socket named by $KESTRO_TEST_SOCKET, when set.
void start_test_control(TestControlHost host);

// Test builds may point the update service at a local server with a key of the test's own:
// $KESTRO_TEST_UPDATE_ENDPOINT (plain HTTP is then accepted) and $KESTRO_TEST_UPDATE_PUBKEY
// (Base64 of a minisign public-key file), which together stand for a packager's address and
// key; and shorten its limits with $KESTRO_TEST_UPDATE_STALL_SECONDS and
// $KESTRO_TEST_UPDATE_DEADLINE_SECONDS. Release builds ignore them all.
void apply_test_updater_settings(UpdaterOptions& options);

// Test builds report on standard error when a page's document is complete (its scripts have
// run), which is later than the web view's own end of loading.
void note_page_loaded(std::string_view label, WebKitWebView* view);

// Test builds report on standard error each page file the shell serves, so that a test can tell
// how often the web views fetched it.
void note_asset_served(std::string_view path);

// With $KESTRO_TEST_TRACE_CALLS set, test builds report on standard error when each page call
// reached the shell and when its answer went back to the page:
// "kestro-test: call NAME RECEIVED_US ANSWERED_US" (the wall clock in microseconds, which the
// pages' Date.now() shares), so the benchmarks can tell the back end's time from the bridge's.
// Answers what to run when the call is answered, or nothing when not tracing.
std::function<void()> trace_page_call(std::string_view message);
// Likewise "kestro-test: event NAME LABEL SENT_US" when an event is handed to a page's view.
void trace_event_sent(std::string_view label, std::string_view name);

// Test builds send requests whose URL starts with a FROM of $KESTRO_TEST_URL_MAP
// ("FROM=TO;FROM=TO") to TO instead, so the providers' fixed HTTPS bases can be answered by the
// local test server; the page's URL scope is checked on the URL as the page gave it.
std::unique_ptr<HttpTransport> transport_for_tests(std::unique_ptr<HttpTransport> transport);

}  // namespace kestro
