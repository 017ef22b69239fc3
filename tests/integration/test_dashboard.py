"""The Dashboard in the real program: a run button's countdown leaves time to switch to an
editor and then runs the pipeline there, a second click cancels it, and the overlay test plays
the status pill."""

import time
import unittest

from harness import require_display, wait_for
from pipeline_driver import PipelineTestCase


class DashboardTest(PipelineTestCase):
    editor_name = "dashboard"
    editor_text = "Kami makan nasi goreng"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.window = cls.driver.window

    def setUp(self):
        require_display(self)

    def test_the_countdown_runs_the_pipeline_in_the_app_in_front(self):
        w = self.window
        self.editor.activate()
        self.editor.select_last_words(2)
        mark = self.driver.mark()
        w.focus("#run-replace .run-button")
        w.click("#run-replace .run-button")
        self.assertEqual(w.text("#run-replace .run-button"), "Switch to your app… 3")
        self.assertEqual(w.attr("#run-popup .run-button", "disabled"), "")
        self.editor.activate()
        # Reading the editor's text takes keystrokes, so the page's log is watched instead.
        replaced = "Replaced (TRANSLATE): 'nasi goreng' -> '[test reply] nasi goreng'"
        wait_for(lambda: replaced in self.driver.lines_since(mark), timeout=20, what="the run")
        lines = self.driver.lines_since(mark)
        self.assertEqual(lines[0], "Switch to your app and select text — running in 3s (click again to cancel)")
        self.assertIn("Starting TRANSLATE & REPLACE pipeline...", lines)
        self.assertEqual(lines[-1], replaced)
        self.assertEqual(self.editor.text(), "Kami makan [test reply] nasi goreng")
        self.assertEqual(w.text("#run-replace .run-button"), "Run in 3s")

    def test_a_second_click_cancels_the_countdown(self):
        w = self.window
        mark = self.driver.mark()
        w.click("#run-popup .run-button")
        w.click("#run-popup .run-button")
        self.assertEqual(self.driver.lines_since(mark)[-1], "Run cancelled")
        time.sleep(3.5)  # past the countdown: nothing may start
        self.assertFalse(any("pipeline" in line for line in self.driver.lines_since(mark)))

    def test_the_overlay_test_plays_the_pill(self):
        w = self.window
        mark = self.driver.mark()
        before = len(self.driver.pill())
        w.click("#test-overlay")
        wait_for(lambda: "Status overlay test complete" in self.driver.lines_since(mark), timeout=10,
                 what="the overlay test to end")
        names = [event[0] for event in self.driver.pill()[before:]]
        self.assertEqual(names[0], "overlay-start")
        self.assertEqual(names[-1], "overlay-done")

    def test_a_long_entry_keeps_its_glyph_beside_its_first_line(self):
        # A long selection makes a log line taller than the log itself: its kind's glyph must stay
        # beside its time, not float to the middle of the text, out of sight.
        w = self.window
        w.open_page("providers")
        w.set_value("#test-input", " ".join(f"kata{i}" for i in range(300)))
        w.click("#test-run")
        w.wait("#test-output", timeout=20)
        w.open_page("dashboard")
        wait_for(lambda: self.driver.lines()[-1].startswith("AI Test Success: "), what="the trial's line")
        place = w.eval("""
            const row = document.querySelector('#activity-log .log-row');
            const glyph = row.querySelector('svg').getBoundingClientRect();
            const time = row.querySelector('.log-time').getBoundingClientRect();
            const message = row.querySelector('.log-message').getBoundingClientRect();
            return {glyph: (glyph.top + glyph.bottom) / 2, time: (time.top + time.bottom) / 2,
                    rowHeight: message.height, logHeight: document.querySelector('#activity-log').clientHeight};
        """)
        self.assertGreater(place["rowHeight"], place["logHeight"], "the fixture line is not long enough")
        self.assertLessEqual(abs(place["glyph"] - place["time"]), 3, place)


if __name__ == "__main__":
    unittest.main()
