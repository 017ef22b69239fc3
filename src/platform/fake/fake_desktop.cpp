#include "platform/fake/fake_desktop.hpp"

namespace kestro {

void FakeDesktop::sleep_ms(std::uint32_t ms) {
  sleeps_.push_back(ms);
  now_ms_ += ms;
  calls_.push_back("sleep " + std::to_string(ms));
}

WindowHandle FakeDesktop::foreground_window() {
  calls_.emplace_back("foreground_window");
  return foreground_;
}

ProcessId FakeDesktop::window_thread_process(WindowHandle window) {
  calls_.push_back("window_thread_process " + std::to_string(window));
  auto it = windows_.find(window);
  return it == windows_.end() ? 0 : it->second.pid;
}

ProcessId FakeDesktop::current_process_id() {
  calls_.emplace_back("current_process_id");
  return own_pid_;
}

std::optional<ScreenPoint> FakeDesktop::cursor_pos() {
  calls_.emplace_back("cursor_pos");
  return cursor_;
}

std::optional<ScreenRect> FakeDesktop::monitor_work_area(ScreenPoint point,
                                                         MonitorFallback fallback) {
  calls_.push_back("monitor_work_area " + std::to_string(point.x) + "," + std::to_string(point.y) +
                   (fallback == MonitorFallback::Nearest ? " nearest" : " primary"));
  if (monitor_queries_fail_) return std::nullopt;
  auto index = pick_monitor(monitors_, point, fallback);
  if (!index) return std::nullopt;
  return monitors_[*index].work;
}

void FakeDesktop::activate_window(WindowHandle window) {
  calls_.push_back("activate_window " + std::to_string(window));
  if (windows_.count(window) != 0) foreground_ = window;
}

}  // namespace kestro
