// The X11 Desktop adapter used from two threads at once, as the program does: the page commands
// run on the UI thread and on the desktop worker while an undo task runs on the task runtime.

#include <gtest/gtest.h>

#include <array>
#include <thread>

#include "x11_desktop_suite.hpp"

namespace kestro {
namespace {

using kestro::testing::X11DesktopSuite;

constexpr WindowHandle kOwner = 1;  // X has no clipboard owner window: any non-zero handle

// Writes text from a thread of its own, as an undo task would; answers whether it could open
// the clipboard.
bool write_from_another_thread(Desktop& desktop, const std::string& text) {
  bool opened = false;
  std::thread([&] {
    opened = desktop.clipboard_open(kOwner);
    if (!opened) return;
    desktop.clipboard_empty();
    (void)desktop.clipboard_set_text(text);
    (void)desktop.clipboard_close();
  }).join();
  return opened;
}

class X11DesktopThreadsTest : public X11DesktopSuite {};

// An undo task and a paste writing at once: each write's text and marker go out together, and
// the second writer waits for the first to close, as it would for a locked clipboard.
TEST_F(X11DesktopThreadsTest, AClipboardWriteIsOneWritersFromOpenToClose) {
  Desktop& desktop = *desktop_;
  ASSERT_TRUE(desktop.clipboard_open(kOwner));
  desktop.clipboard_empty();
  ASSERT_EQ(desktop.clipboard_set_text("the pasted answer"), ClipboardData::Stored);

  EXPECT_FALSE(write_from_another_thread(desktop, "the undo's original"));

  EXPECT_EQ(desktop.clipboard_set_marker(desktop.clipboard_register_format("any")),
            ClipboardData::Stored);
  ASSERT_TRUE(desktop.clipboard_close());
  auto read = desktop.clipboard_get_text();
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read.value(), "the pasted answer");

  EXPECT_TRUE(write_from_another_thread(desktop, "the undo's original"));
  read = desktop.clipboard_get_text();
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read.value(), "the undo's original");
}

// A server without XTest refuses every key batch: the refusal is the error of the thread whose
// batch it was.
class X11DesktopWithoutXTestTest : public X11DesktopThreadsTest {
 protected:
  static void SetUpTestSuite() { start_server({"-tst"}); }
};

TEST_F(X11DesktopWithoutXTestTest, TheLastErrorIsTheCallingThreadsOwn) {
  std::array<KeyEvent, 2> keys{KeyEvent{0x41, 0, 0}, KeyEvent{0x41, 0, kKeyUp}};
  EXPECT_EQ(desktop_->send_input(keys), 0u);
  EXPECT_NE(desktop_->last_error(), 0u);
  std::uint32_t seen_by_another_thread = 99;
  std::thread([&] { seen_by_another_thread = desktop_->last_error(); }).join();
  EXPECT_EQ(seen_by_another_thread, 0u);
}

}  // namespace
}  // namespace kestro
