#pragma once
// A fake application with a fake desktop for the desktop text services, and the log lines they
// write while a test runs.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "commands/editor_keys.hpp"
#include "commands/terminal_detect.hpp"
#include "commands/undo_stash.hpp"
#include "shell/fake/fake_app.hpp"

namespace kestro {

inline constexpr WindowHandle kMainWindow = 0x100001;
inline constexpr WindowHandle kOverlayWindow = 0x100002;

class DesktopTest : public ::testing::Test {
 protected:
  DesktopTest() : desktop(app.fake_desktop()) {
    app.add_window("main", kMainWindow);
    app.add_window("overlay", kOverlayWindow);
    (void)undo_stash().take();  // one stash for the process: every test starts without a record
    forget_remembered_focus();  // and without an answer of the accessibility bus
    primary_read_windows().clear();
  }
  ~DesktopTest() override {
    (void)undo_stash().take();
    primary_read_windows().clear();
  }

  // An application window in front with a text field.
  FakeDesktop::FakeWindow& add_program(WindowHandle window, ProcessId pid, const std::string& image,
                                       const std::string& window_class = "") {
    FakeDesktop::FakeWindow& added = desktop.add_window(window, pid);
    added.class_name = window_class;
    added.title = image + " window";
    desktop.set_process_image(pid, image);
    return added;
  }

  void start_log() { ::testing::internal::CaptureStdout(); }
  std::vector<std::string> log() {
    std::vector<std::string> lines;
    std::istringstream text(::testing::internal::GetCapturedStdout());
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
  }

  // The sleeps recorded since the given index of calls().
  std::vector<std::uint32_t> sleeps_after(std::size_t first_call) const {
    std::vector<std::uint32_t> found;
    const auto& calls = desktop.calls();
    for (std::size_t i = first_call; i < calls.size(); ++i) {
      if (calls[i].starts_with("sleep "))
        found.push_back(static_cast<std::uint32_t>(std::stoul(calls[i].substr(6))));
    }
    return found;
  }

  FakeApp app;
  FakeDesktop& desktop;
};

inline bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace kestro
