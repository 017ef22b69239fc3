"""The main window used by keyboard alone: real key presses (xdotool) into the real window, read
back through the page's focus and scroll positions."""

import unittest

from harness import Kestro, require_display, wait_for, xdotool
from main_window import MainWindow


class KeyboardAccessTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.kestro = Kestro().wait_loaded()
        cls.main = MainWindow(cls.kestro)
        cls.main.wait_ready()

    @classmethod
    def tearDownClass(cls):
        cls.kestro.stop()

    def setUp(self):
        require_display(self)

    def focused(self):
        return self.main.eval("return document.activeElement?.id || document.activeElement?.tagName")

    def press(self, *keys):
        for key in keys:
            xdotool("key", "--clearmodifiers", key)

    def wait_focus(self, element_id, after):
        try:
            wait_for(lambda: self.focused() == element_id, timeout=10, what=f"the focus on #{element_id}")
        except AssertionError as timeout:
            raise AssertionError(f"{timeout} after {after}; it is on {self.focused()}") from None

    def open_quick_start(self):
        if not self.main.exists("#onboarding"):
            self.main.open_page("language")
            self.main.click("#open-guide")
        self.main.wait("#onboarding-next", what="the quick-start guide")

    def close_quick_start(self):
        if self.main.exists("#onboarding"):
            self.main.finish_quick_start()

    def test_tab_and_shift_tab_go_round_inside_the_quick_start_guide(self):
        self.open_quick_start()
        try:
            # Step 1 has two controls: Skip, then Continue.
            self.main.focus("#onboarding-skip")
            self.press("shift+Tab")
            self.wait_focus("onboarding-next", "Shift+Tab on the first control")
            self.press("Tab")
            self.wait_focus("onboarding-skip", "Tab on the last control")
        finally:
            self.close_quick_start()

    def test_the_activity_log_is_reached_by_tab_and_scrolled_by_keys(self):
        self.close_quick_start()
        self.main.open_page("dashboard")
        # Each Enter on the run button starts or cancels a countdown and logs a line; an even
        # number leaves no run pending.
        self.main.focus("#dashboard-page .run-button")
        xdotool("key", "--repeat", "30", "--delay", "40", "Return")
        wait_for(lambda: self.main.eval(
            "const log = document.querySelector('#activity-log');"
            "return log.querySelectorAll('.log-row').length >= 30 && log.scrollHeight > log.clientHeight * 2"),
            what="a log longer than its view")
        self.main.focus("#clear-activity")
        self.press("Tab")
        self.wait_focus("activity-log", "Tab on the clear button")
        self.press("End")
        wait_for(lambda: self.main.eval(
            "const log = document.querySelector('#activity-log');"
            "return log.scrollTop + log.clientHeight >= log.scrollHeight - 2"),
            what="the log scrolled to its oldest entry by the End key")


if __name__ == "__main__":
    unittest.main()
