"""The pages' web process dying under a running Kestro (a crash, the memory killer, a kill by
hand): the pages load again, so the hotkeys keep working and the main window shows its page, and
a status pill or review popup left from the interrupted run does not stay on the screen."""

import os
import signal
import sys
import unittest

from harness import require_display, wait_for
from pipeline_driver import PipelineDriver, PipelineTestCase

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
from process_memory import descendants  # noqa: E402

PAGES = ("main", "overlay", "review")


def web_processes(kestro):
    """The web processes of this Kestro (the network process is another one)."""
    found = []
    for pid in descendants(kestro.process.pid):
        try:
            with open(f"/proc/{pid}/comm") as f:
                if f.read().startswith("WebKitWebProces"):
                    found.append(pid)
        except OSError:
            pass
    return found


def loads(kestro, label):
    return kestro.stderr().count(f"kestro-test: page loaded {label}\n")


class WebProcessLossTest(PipelineTestCase):
    provider_mode = None
    editor_name = "webprocess"
    editor_text = "Kami makan nasi goreng"

    def setUp(self):
        require_display(self)

    def kill_web_process(self):
        """Kills the one web process of the three pages and waits until all of them have loaded
        again; answers a driver for the new main page."""
        before = {label: loads(self.kestro, label) for label in PAGES}
        victims = web_processes(self.kestro)
        self.assertEqual(len(victims), 1, victims)
        os.kill(victims[0], signal.SIGKILL)
        wait_for(lambda: all(loads(self.kestro, label) > before[label] for label in PAGES),
                 timeout=60, what="the pages to load again\n" + self.kestro.last_lines())
        return PipelineDriver(self.kestro)

    def test_the_next_hotkey_run_works_after_the_web_process_died(self):
        self.driver.use_provider(self.provider.base("fast"))
        driver = self.kill_web_process()
        # The pages share one new web process again, as at start-up.
        self.assertEqual(len(web_processes(self.kestro)), 1)
        self.assertTrue(self.kestro.windows()["main"]["visible"])
        self.assertEqual(self.kestro.eval("return document.title"), "Kestro")

        self.editor.activate()
        self.editor.keys("ctrl+a", "BackSpace")
        self.editor.type("Kami makan nasi goreng")
        self.editor.select_last_words(2)
        lines, _pill = driver.press("ctrl+alt+1")
        self.assertEqual(lines[-1], "Replaced (TRANSLATE): 'nasi goreng' -> '[test reply] nasi goreng'")
        self.assertEqual(self.editor.text(), "Kami makan [test reply] nasi goreng")

    def test_the_windows_of_an_interrupted_run_are_hidden(self):
        # A run whose provider never answers keeps its window on the screen until the process
        # of its pages dies; the pages start over, so nothing is left to take the window away.
        for hotkey, window in (("ctrl+alt+1", "overlay"), ("ctrl+alt+2", "review")):
            with self.subTest(window=window):
                driver = PipelineDriver(self.kestro)
                driver.use_provider(self.provider.base("hang"))
                self.editor.activate()
                self.editor.select_last_words(1)
                driver.press(hotkey, wait_end=False)
                wait_for(lambda: self.kestro.windows()[window]["visible"], what=f"the {window} window")
                self.kill_web_process()
                wait_for(lambda: not self.kestro.windows()[window]["visible"],
                         what=f"the {window} window to be hidden")
        self.assertIn("[Kestro Pages] The web process of page main crashed; loading the page again",
                      self.kestro.stdout())

if __name__ == "__main__":
    unittest.main()
