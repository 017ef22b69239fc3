#include "shell/gtk/test_control/test_control.hpp"

namespace kestro {

// Release builds carry no control socket.
void start_test_control(TestControlHost /*host*/) {}
void apply_test_updater_settings(UpdaterOptions& /*options*/) {}
void note_page_loaded(std::string_view /*label*/, WebKitWebView* /*view*/) {}
void note_asset_served(std::string_view /*path*/) {}
std::function<void()> trace_page_call(std::string_view /*message*/) {
  return {};
}
void trace_event_sent(std::string_view /*label*/, std::string_view /*name*/) {}
std::unique_ptr<HttpTransport> transport_for_tests(std::unique_ptr<HttpTransport> transport) {
  return transport;
}

}  // namespace kestro
