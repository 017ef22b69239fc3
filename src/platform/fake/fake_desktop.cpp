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

}  // namespace kestro
