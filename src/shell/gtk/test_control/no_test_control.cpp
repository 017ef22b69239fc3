#include "shell/gtk/test_control/test_control.hpp"

namespace kestro {

// Release builds carry no control socket.
void start_test_control(TestControlHost /*host*/) {}
void note_page_loaded(std::string_view /*label*/, WebKitWebView* /*view*/) {}
std::unique_ptr<HttpTransport> transport_for_tests(std::unique_ptr<HttpTransport> transport) {
  return transport;
}

}  // namespace kestro
