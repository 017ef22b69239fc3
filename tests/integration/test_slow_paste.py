"""A program that is slow to take a paste (a starved machine, a busy build): it reads the
clipboard only some time after the paste keys reached it. The paste must not end before it has,
or whatever Kestro puts on the clipboard next (the next run's copy, an undo's restore) is what
lands in the document. A small program stands in for the slow editor."""

import json
import os
import subprocess
import sys
import tempfile
import time
import unittest

from desktop_programs import find_window, window_exists
from harness import Kestro, end_process, require_display, wait_for, xdotool

HERE = os.path.dirname(os.path.abspath(__file__))
DELAY_S = 1.0  # well within the paste's bounded wait, far beyond its fixed 50 ms


class SlowPaster:
    """slow_paster.py in a process of its own; reads back the texts it pasted."""

    def __init__(self):
        self.pastes_path = os.path.join(tempfile.mkdtemp(prefix="kestro-paste."), "pastes.json")
        title = f"slow-paster-{os.getpid()}-{time.monotonic_ns()}"
        self.process = subprocess.Popen([sys.executable, os.path.join(HERE, "slow_paster.py"),
                                         title, self.pastes_path, str(DELAY_S)])
        self.xid = wait_for(lambda: find_window(f"^{title}$"), timeout=30, what="the slow paster")

    def pastes(self):
        try:
            with open(self.pastes_path) as f:
                return json.load(f)
        except FileNotFoundError:
            return []

    def close(self):
        end_process(self.process)
        wait_for(lambda: not window_exists(self.xid), what="the slow paster closed")


class SlowPasteTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.kestro = Kestro().wait_loaded()
        cls.program = SlowPaster()

    @classmethod
    def tearDownClass(cls):
        cls.program.close()
        cls.kestro.stop()

    def setUp(self):
        require_display(self)
        xdotool("windowactivate", "--sync", self.program.xid)

    def test_the_pasted_text_lands_though_the_clipboard_changes_right_after(self):
        before = len(self.program.pastes())
        pasted = self.kestro.invoke("write_and_paste_to_app", {
            "targetHwnd": self.program.xid, "text": "the translation", "pasteCombo": "ctrl_v"})
        self.assertEqual(pasted, {"ok": True})
        # What the next capture or an undo does first: the clipboard changes hands.
        self.assertEqual(self.kestro.invoke("write_clipboard_text", {"text": "a later text"}),
                         {"ok": None})
        wait_for(lambda: len(self.program.pastes()) > before, timeout=15, what="the paste")
        self.assertEqual(self.program.pastes()[before:], ["the translation"])


if __name__ == "__main__":
    unittest.main()
