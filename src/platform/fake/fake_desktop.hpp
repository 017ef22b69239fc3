#pragma once
// A recording Desktop for tests: windows and their owners are set up by the test, every call is
// recorded, and time is a virtual clock that sleeps advance without waiting.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/screen_geometry.hpp"
#include "platform/desktop.hpp"

namespace kestro {

class FakeDesktop : public Desktop {
 public:
  struct FakeWindow {
    ProcessId pid = 0;
  };

  // Set-up.
  void add_window(WindowHandle window, ProcessId pid) { windows_[window] = FakeWindow{pid}; }
  void destroy_window(WindowHandle window) { windows_.erase(window); }
  void set_foreground(WindowHandle window) { foreground_ = window; }
  void set_own_pid(ProcessId pid) { own_pid_ = pid; }
  // Pointer and monitors; none makes the query fail.
  void set_cursor(std::optional<ScreenPoint> cursor) { cursor_ = cursor; }
  void add_monitor(ScreenRect bounds, ScreenRect work, bool primary = false) {
    monitors_.push_back(MonitorArea{bounds, work, primary});
  }
  void fail_monitor_queries(bool fail) { monitor_queries_fail_ = fail; }

  // Virtual clock: sleeping moves it forward and is recorded.
  void sleep_ms(std::uint32_t ms);
  std::uint64_t monotonic_now_ms() const { return now_ms_; }
  const std::vector<std::uint32_t>& sleeps() const { return sleeps_; }

  // Every call in order, as short texts ("foreground_window", "window_thread_process 42").
  const std::vector<std::string>& calls() const { return calls_; }

  WindowHandle foreground_window() override;
  ProcessId window_thread_process(WindowHandle window) override;
  ProcessId current_process_id() override;
  std::optional<ScreenPoint> cursor_pos() override;
  std::optional<ScreenRect> monitor_work_area(ScreenPoint point, MonitorFallback fallback) override;
  void activate_window(WindowHandle window) override;

 private:
  std::map<WindowHandle, FakeWindow> windows_;
  WindowHandle foreground_ = 0;
  ProcessId own_pid_ = 1000;
  std::optional<ScreenPoint> cursor_;
  std::vector<MonitorArea> monitors_;
  bool monitor_queries_fail_ = false;
  std::uint64_t now_ms_ = 0;
  std::vector<std::uint32_t> sleeps_;
  std::vector<std::string> calls_;
};

}  // namespace kestro
