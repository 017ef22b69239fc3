#include "shell/fake/fake_page_windows.hpp"

#include <algorithm>

namespace kestro {

PageWindowState& FakePageWindows::add(const std::string& label, PageWindowState state) {
  if (windows_.count(label) == 0) order_.push_back(label);
  return windows_[label] = std::move(state);
}

void FakePageWindows::remove(const std::string& label) {
  windows_.erase(label);
  order_.erase(std::remove(order_.begin(), order_.end(), label), order_.end());
}

std::vector<std::string> FakePageWindows::labels() {
  return order_;
}

std::optional<PageWindowState> FakePageWindows::state(std::string_view label) {
  auto found = windows_.find(label);
  if (found == windows_.end()) return std::nullopt;
  return found->second;
}

Result<void> FakePageWindows::set_background_color(std::string_view label,
                                                   std::string_view colour) {
  const bool readable =
      !colour.empty() && colour.find_first_of("\"';{}<>") == std::string_view::npos;
  if (!readable) return make_error("invalid colour: " + std::string(colour));
  calls.push_back("colour " + std::string(label) + " " + std::string(colour));
  return success();
}

void FakePageWindows::set_maximized(std::string_view label, bool maximized) {
  calls.push_back((maximized ? "maximize " : "unmaximize ") + std::string(label));
  auto found = windows_.find(label);
  if (found != windows_.end()) found->second.maximized = maximized;
}

Json FakePageWindows::monitor() const {
  return Json{{"name", "FAKE-1"},
              {"position", {{"x", 0}, {"y", 0}}},
              {"size", {{"width", 1920}, {"height", 1080}}},
              {"work_area",
               {{"position", {{"x", 0}, {"y", 0}}}, {"size", {{"width", 1920}, {"height", 1040}}}}},
              {"scale_factor", 1.0}};
}

Json FakePageWindows::current_monitor(std::string_view /*label*/) {
  return monitor();
}
Json FakePageWindows::primary_monitor(std::string_view /*label*/) {
  return monitor();
}
Json FakePageWindows::available_monitors(std::string_view /*label*/) {
  return Json::array({monitor()});
}

Json FakePageWindows::monitor_at(std::string_view /*label*/, double x, double y) {
  if (x < 0 || y < 0 || x >= 1920 || y >= 1080) return nullptr;
  return monitor();
}

Result<Json> FakePageWindows::cursor_position(std::string_view /*label*/) {
  return Json{{"x", 100}, {"y", 200}};
}

}  // namespace kestro
