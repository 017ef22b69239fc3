"""Capture, paste and undo against a classic console (xterm) and a VTE terminal (lxterminal):
neither ever receives Ctrl+C, neither gets the whole-field fallback, and a paste erases what
the user typed before it."""

import time
import unittest

from desktop_programs import LXTerminal, XTerm, clipboard, xdotool
from harness import Kestro, require_display, wait_for

NO_SELECTION = "No text selected/highlighted in target app! Highlight text first, then press hotkey."


class TerminalCases:
    TERMINAL = None
    COMBO = ""

    @classmethod
    def setUpClass(cls):
        cls.kestro = Kestro().wait_loaded()

    @classmethod
    def tearDownClass(cls):
        cls.kestro.stop()

    def setUp(self):
        require_display(self)
        self.terminal = self.TERMINAL()
        self.terminal.activate()

    def tearDown(self):
        self.terminal.close()

    def capture(self, select_all=False):
        return self.kestro.invoke("capture_selected_text_from_app", {"selectAllIfEmpty": select_all})

    def test_capture_copies_the_selection_without_interrupting_the_program(self):
        self.terminal.select_first_line()
        self.assertEqual(self.capture(), {"ok": {"text": "alpha beta gamma", "selectedAll": False}})
        time.sleep(0.3)
        self.assertFalse(self.terminal.interrupted(), "the running program got Ctrl+C")

    def test_nothing_selected_is_no_selection_and_the_field_is_never_selected_whole(self):
        started = len(self.kestro.stdout())
        self.assertEqual(self.capture(select_all=True), {"error": NO_SELECTION})
        log = self.kestro.stdout()[started:]
        self.assertIn(f"process='{self.terminal.KIND}'", log)
        self.assertNotIn("selecting the whole field", log)
        time.sleep(0.3)
        self.assertFalse(self.terminal.interrupted(), "the running program got Ctrl+C")

    def test_paste_erases_what_was_typed_and_undo_hands_it_back(self):
        xdotool("type", "--delay", 20, "wrong words")
        time.sleep(0.3)
        pasted = self.kestro.invoke("write_and_paste_to_app", {
            "targetHwnd": self.terminal.xid, "text": "grüße, world", "pasteCombo": "auto",
            "undoOriginal": "wrong words", "eraseInTerminal": True})
        self.assertEqual(pasted, {"ok": True})
        self.assertIn(f"Auto-detected process '{self.terminal.KIND}' -> combo '{self.COMBO}'",
                      self.kestro.stdout())
        time.sleep(0.2)
        xdotool("key", "Return")
        wait_for(lambda: self.terminal.typed_lines(), what="the line typed")
        self.assertEqual(self.terminal.typed_lines(), ["grüße, world"])

        undone = self.kestro.invoke("undo_last_replace", {})
        self.assertEqual(undone, {"ok": {"status": "clipboard", "reason": "terminal", "mode": "translate"}})
        self.assertEqual(clipboard(), "wrong words")
        self.assertFalse(self.terminal.interrupted())


class XTermTextTest(TerminalCases, unittest.TestCase):
    TERMINAL = XTerm
    COMBO = "shift_insert"


class LXTerminalTextTest(TerminalCases, unittest.TestCase):
    TERMINAL = LXTerminal
    COMBO = "ctrl_shift_v"


if __name__ == "__main__":
    unittest.main()
