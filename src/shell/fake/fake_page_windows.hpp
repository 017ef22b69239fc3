#pragma once
// Page windows for tests and the fuzzer: each a state the test sets, with one monitor and a
// pointer that never moves. Background colours and maximize requests are recorded.

#include <map>
#include <string>
#include <vector>

#include "shell/services/page_windows.hpp"

namespace kestro {

class FakePageWindows : public PageWindows {
 public:
  // Adds (or replaces) a window, listed after those added before it.
  PageWindowState& add(const std::string& label, PageWindowState state = {});
  void remove(const std::string& label);

  std::vector<std::string> labels() override;
  std::optional<PageWindowState> state(std::string_view label) override;
  // Any text but an empty one, or one with a character that no CSS colour has, is a colour.
  Result<void> set_background_color(std::string_view label, std::string_view colour) override;
  void set_maximized(std::string_view label, bool maximized) override;
  Json current_monitor(std::string_view label) override;
  Json primary_monitor(std::string_view label) override;
  Json available_monitors(std::string_view label) override;
  Json monitor_at(std::string_view label, double x, double y) override;
  Result<Json> cursor_position(std::string_view label) override;

  std::vector<std::string> calls;  // "colour main #ffffff", "maximize main", "unmaximize main"

 private:
  Json monitor() const;

  std::vector<std::string> order_;
  std::map<std::string, PageWindowState, std::less<>> windows_;
};

}  // namespace kestro
