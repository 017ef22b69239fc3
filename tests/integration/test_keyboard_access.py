"""The main window used by keyboard alone: real key presses (xdotool) into the real window, read
back through the page's focus and scroll positions."""

import unittest

from harness import KestroTestCase, active_window, require_display, wait_for, xdotool
from main_window import MainWindow


class KeyboardAccessTest(KestroTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.main = MainWindow(cls.kestro)
        cls.main.wait_ready()

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()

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
        self.main.click("#clear-activity")
        self.main.focus("#dashboard-page .run-button")
        xdotool("key", "--repeat", "30", "--delay", "40", "Return")
        # All 30 handled before the focus moves on: a late Return would clear the log.
        wait_for(lambda: self.main.log_messages().count("Run cancelled") == 15, what="15 runs started and cancelled")
        self.assertTrue(self.main.eval("const log = document.querySelector('#activity-log');"
                                       "return log.scrollHeight > log.clientHeight * 2"), "a log longer than its view")
        self.main.focus("#clear-activity")
        self.press("Tab")
        self.wait_focus("activity-log", "Tab on the clear button")
        self.press("End")
        wait_for(lambda: self.main.eval(
            "const log = document.querySelector('#activity-log');"
            "return log.scrollTop + log.clientHeight >= log.scrollHeight - 2"),
            what="the log scrolled to its oldest entry by the End key")

    def test_a_long_review_is_read_to_its_end_by_keys(self):
        self.close_quick_start()
        long_text = " ".join(f"Sentence {n} of a paragraph too long for the popup." for n in range(40))
        self.kestro.invoke("show_review_window", {
            "source": long_text, "result": long_text, "mode": "refine", "targetHwnd": 0,
            "elapsedMs": 900, "streaming": False})
        review_xid = self.kestro.windows()["review"]["xid"]
        wait_for(lambda: active_window() == review_xid, timeout=15, what="the popup shown and focused")
        scrolled = ("const block = document.querySelector(BLOCK);"
                    "return block.scrollHeight > block.clientHeight * 2"
                    " && block.scrollTop + block.clientHeight >= block.scrollHeight - 2")
        try:
            for block in (".source", ".result"):
                self.press("Tab")
                wait_for(lambda: self.kestro.eval(f"return document.activeElement.matches('{block}')",
                                                  window="review"), what=f"the focus on {block}")
                self.press("End")
                wait_for(lambda: self.kestro.eval(scrolled.replace("BLOCK", f"'{block}'"), window="review"),
                         what=f"{block} scrolled to its end by the End key")
        finally:
            self.press("Escape")
            wait_for(lambda: self.kestro.eval("return document.querySelector('.stage').dataset.visible",
                                              window="review") == "false", what="the popup dismissed")


if __name__ == "__main__":
    unittest.main()
