#include "commands/private_clipboard.hpp"

#include "app/command_router.hpp"
#include "desktop_fixture.hpp"

namespace kestro {
namespace {

class PrivateClipboardTest : public DesktopTest {
 protected:
  std::vector<std::string> clipboard_calls() const { return desktop.calls_starting({"clipboard"}); }
};

TEST_F(PrivateClipboardTest, WritesTextThenTheThreeMarkersAsTheMainWindow) {
  start_log();
  ASSERT_TRUE(write_clipboard_private(app, "Grüße 😀").ok());
  EXPECT_EQ(log(), std::vector<std::string>{"[Kestro Clipboard] Wrote 7 chars privately "
                                            "(excluded from clipboard managers' history)"});
  EXPECT_EQ(
      clipboard_calls(),
      (std::vector<std::string>{
          "clipboard open " + std::to_string(kMainWindow), "clipboard empty",
          "clipboard set_text 'Grüße 😀'", "clipboard set_marker CanIncludeInClipboardHistory",
          "clipboard set_marker CanUploadToCloudClipboard",
          "clipboard set_marker ExcludeClipboardContentFromMonitorProcessing", "clipboard close"}));
  EXPECT_EQ(desktop.clipboard_text(), "Grüße 😀");
  EXPECT_EQ(desktop.clipboard_markers().size(), 3u);
  EXPECT_TRUE(app.shell_clipboard_writes().empty());
}

TEST_F(PrivateClipboardTest, OwnerIsMainThenOverlayElseThePlainWriteTakesOver) {
  app.remove_window("main");
  ASSERT_TRUE(write_clipboard_private(app, "a").ok());
  EXPECT_EQ(desktop.clipboard_owner(), kOverlayWindow);

  app.remove_window("overlay");
  start_log();
  ASSERT_TRUE(write_clipboard_private(app, "b").ok());
  EXPECT_EQ(log(), std::vector<std::string>{
                       "[Kestro Paste Engine] Private clipboard write failed (No owner window "
                       "available for a private clipboard write.), falling back to plain write"});
  EXPECT_EQ(app.shell_clipboard_writes(), std::vector<std::string>{"b"});
  EXPECT_EQ(desktop.clipboard_text(), "b");
  EXPECT_TRUE(desktop.clipboard_markers().empty());
}

TEST_F(PrivateClipboardTest, EmptyTextIsWrittenAndCountedAsZero) {
  start_log();
  ASSERT_TRUE(write_clipboard_private(app, "").ok());
  EXPECT_EQ(log().back(),
            "[Kestro Clipboard] Wrote 0 chars privately (excluded from clipboard "
            "managers' history)");
  EXPECT_EQ(desktop.clipboard_text(), "");
}

TEST_F(PrivateClipboardTest, ALockedClipboardIsTriedTwentyTimes) {
  desktop.lock_clipboard_for(19);
  ASSERT_TRUE(write_clipboard_private(app, "x").ok());
  EXPECT_EQ(desktop.sleeps(), std::vector<std::uint32_t>(19, 15));
  EXPECT_TRUE(app.shell_clipboard_writes().empty());

  FakeApp other;
  other.add_window("main", kMainWindow);
  other.fake_desktop().lock_clipboard_for(20);
  start_log();
  ASSERT_TRUE(write_clipboard_private(other, "y").ok());
  EXPECT_EQ(other.fake_desktop().sleeps(), std::vector<std::uint32_t>(20, 15));
  EXPECT_EQ(log(), std::vector<std::string>{
                       "[Kestro Paste Engine] Private clipboard write failed (The clipboard is "
                       "locked by another process.), falling back to plain write"});
  EXPECT_EQ(other.shell_clipboard_writes(), std::vector<std::string>{"y"});
}

TEST_F(PrivateClipboardTest, FailuresOfTheTextCloseTheClipboardAndFallBack) {
  struct Case {
    void (*arrange)(FakeDesktop&);
    const char* reason;
  };
  const Case cases[] = {
      {[](FakeDesktop& d) { d.fail_clipboard_text(ClipboardData::AllocationFailed); },
       "Failed to allocate clipboard memory for the text."},
      {[](FakeDesktop& d) { d.fail_clipboard_text(ClipboardData::SetFailed); },
       "Setting the clipboard data failed for the clipboard text."},
      // Where the content is handed over on close, a refused hand-over is a failed write.
      {[](FakeDesktop& d) { d.fail_clipboard_close(); },
       "Setting the clipboard data failed for the clipboard text."},
  };
  for (const auto& c : cases) {
    FakeApp fresh;
    fresh.add_window("main", kMainWindow);
    c.arrange(fresh.fake_desktop());
    start_log();
    ASSERT_TRUE(write_clipboard_private(fresh, "text").ok()) << c.reason;
    EXPECT_EQ(log().back(), std::string("[Kestro Paste Engine] Private clipboard write failed (") +
                                c.reason + "), falling back to plain write");
    EXPECT_EQ(fresh.fake_desktop().calls_starting({"clipboard close"}).size(), 1u) << c.reason;
    EXPECT_EQ(fresh.shell_clipboard_writes(), std::vector<std::string>{"text"});
  }
}

TEST_F(PrivateClipboardTest, BothWritesFailingAnswersTheShellsError) {
  app.remove_window("main");
  app.remove_window("overlay");
  app.fail_shell_clipboard("display is gone");
  auto written = write_clipboard_private(app, "x");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), "Clipboard write error: display is gone");
}

TEST_F(PrivateClipboardTest, AMarkerThatCannotBeSetIsLoggedAndNeverFailsTheWrite) {
  desktop.fail_format_registration("CanIncludeInClipboardHistory");
  desktop.fail_marker("CanUploadToCloudClipboard", ClipboardData::AllocationFailed);
  desktop.fail_marker("ExcludeClipboardContentFromMonitorProcessing", ClipboardData::SetFailed);
  start_log();
  ASSERT_TRUE(write_clipboard_private(app, "x").ok());
  EXPECT_EQ(log(),
            (std::vector<std::string>{
                "[Kestro Clipboard] Could not register format 'CanIncludeInClipboardHistory'",
                "[Kestro Clipboard] Allocation failed for format 'CanUploadToCloudClipboard'",
                "[Kestro Clipboard] Setting the clipboard data failed for format "
                "'ExcludeClipboardContentFromMonitorProcessing'",
                "[Kestro Clipboard] Wrote 1 chars privately (excluded from clipboard "
                "managers' history)"}));
  EXPECT_TRUE(app.shell_clipboard_writes().empty());
}

TEST_F(PrivateClipboardTest, TheCommandAnswersNullOrTheError) {
  CapturedAnswer answer;
  PageCall call = make_call(app, "write_clipboard_text", Json{{"text", "copied"}}, answer);
  start_log();
  ASSERT_TRUE(command_router(call));
  log();
  EXPECT_EQ(answer.value(), Json(nullptr));
  EXPECT_EQ(desktop.clipboard_text(), "copied");

  app.remove_window("main");
  app.remove_window("overlay");
  app.fail_shell_clipboard("no display");
  CapturedAnswer failed;
  PageCall second = make_call(app, "write_clipboard_text", Json{{"text", "x"}}, failed);
  start_log();
  command_router(second);
  log();
  EXPECT_EQ(failed.error(), "Clipboard write error: no display");
}

}  // namespace
}  // namespace kestro
