"""Capture, paste and undo against terminals: a classic console (xterm), VTE terminals
(lxterminal; terminator, whose copy key reaches the program as ^C when nothing is selected) and
st, which only its names tell from an editor. None ever receives Ctrl+C or a stray key, none
gets the whole-field fallback, a selection cleared with a click is no selection, and a paste
erases what the user typed and selected before it."""

import time
import unittest

from desktop_programs import (BashInXTerm, LXTerminal, StTerm, Terminator, XTerm, clipboard,
                              xdotool)
from harness import KestroTestCase, require_display, wait_for

NO_SELECTION = "No text selected/highlighted in target app! Highlight text first, then press hotkey."


class TerminalCases:
    TERMINAL = None
    PROCESS = ""  # the process name detection reads
    COMBO = ""

    def setUp(self):
        require_display(self)
        self.terminal = self.TERMINAL()
        self.terminal.activate()

    def tearDown(self):
        self.terminal.close()

    def capture(self, select_all=False):
        return self.kestro.invoke("capture_selected_text_from_app", {"selectAllIfEmpty": select_all})

    def assert_untouched(self):
        """The program got no interrupt and no key: a Return now ends an empty line."""
        time.sleep(0.3)
        self.assertFalse(self.terminal.interrupted(), "the running program got Ctrl+C")
        xdotool("key", "Return")
        wait_for(lambda: self.terminal.typed_lines(), what="the line typed")
        self.assertEqual(self.terminal.typed_lines(), [""], "stray keys reached the program")

    def test_capture_copies_the_selection_and_leaves_it_on_the_clipboard(self):
        self.terminal.select_first_line()
        self.assertEqual(self.capture(), {"ok": {"text": "alpha beta gamma", "selectedAll": False}})
        self.assertEqual(clipboard().strip(), "alpha beta gamma")
        time.sleep(0.3)
        self.assertFalse(self.terminal.interrupted(), "the running program got Ctrl+C")

    def test_nothing_selected_is_no_selection_and_nothing_reaches_the_program(self):
        for select_all in (False, True):
            started = len(self.kestro.stdout())
            self.assertEqual(self.capture(select_all=select_all), {"error": NO_SELECTION})
            log = self.kestro.stdout()[started:]
            self.assertNotIn("selecting the whole field", log)
        self.assertIn(f"process='{self.PROCESS}'", log)
        self.assert_untouched()

    def test_a_selection_cleared_with_a_click_is_no_selection(self):
        self.terminal.select_first_line()
        self.terminal.click_below_the_text()
        self.assertEqual(self.capture(), {"error": NO_SELECTION})
        self.assert_untouched()

    def test_paste_erases_what_was_typed_and_undo_hands_it_back(self):
        xdotool("type", "--delay", 20, "wrong words")
        time.sleep(0.3)
        # Selected to the end of the line: what the terminal's Backspaces erase (no terminal here
        # shows Kestro its text).
        self.terminal.select_typed_line()
        pasted = self.kestro.invoke("write_and_paste_to_app", {
            "targetHwnd": self.terminal.xid, "text": "grüße, world", "pasteCombo": "auto",
            "undoOriginal": "wrong words", "eraseInTerminal": True})
        self.assertEqual(pasted, {"ok": True})
        self.assertIn(f"Auto-detected process '{self.PROCESS}' -> combo '{self.COMBO}'",
                      self.kestro.stdout())
        time.sleep(0.2)
        xdotool("key", "Return")
        wait_for(lambda: self.terminal.typed_lines(), what="the line typed")
        self.assertEqual(self.terminal.typed_lines(), ["grüße, world"])

        undone = self.kestro.invoke("undo_last_replace", {})
        self.assertEqual(undone, {"ok": {"status": "clipboard", "reason": "terminal", "mode": "translate"}})
        self.assertEqual(clipboard(), "wrong words")
        self.assertFalse(self.terminal.interrupted())


class XTermTextTest(TerminalCases, KestroTestCase):
    TERMINAL = XTerm
    PROCESS = "xterm"
    COMBO = "shift_insert"


class LXTerminalTextTest(TerminalCases, KestroTestCase):
    TERMINAL = LXTerminal
    PROCESS = "lxterminal"
    COMBO = "ctrl_shift_v"


class TerminatorTextTest(TerminalCases, KestroTestCase):
    TERMINAL = Terminator
    PROCESS = "python3.11"  # a script: known by its window class
    COMBO = "ctrl_shift_v"


class StTermTextTest(TerminalCases, KestroTestCase):
    TERMINAL = StTerm
    PROCESS = "st"  # /usr/bin/stterm runs /usr/bin/st
    COMBO = "shift_insert"

    def test_it_is_known_by_its_name(self):
        # It publishes nothing on the accessibility bus: its pseudo-terminal alone would not tell
        # it from an editor with a terminal panel.
        started = len(self.kestro.stdout())
        answer = self.kestro.invoke("detect_terminal_target", {"targetHwnd": self.terminal.xid})
        self.assertEqual(answer, {"ok": "shift_insert:st"})
        self.assertNotIn("holds a pseudo-terminal", self.kestro.stdout()[started:])


# What the user selected at the end of a line typed at bash's prompt.
SELECTIONS = [
    "plain",
    "cafe\u0301",                                  # e and a combining accent
    "\u0928\u092e\u0938\u094d\u0924\u0947",             # Hindi: a virama and a vowel sign
    "a\U0001F469\u200D\U0001F4BBb",                 # emoji joined by a zero-width joiner
    "\u4f60\u597d",                                 # wide characters
]


class BashLineTest(KestroTestCase):
    """A line typed at bash's own line editor (readline), which erases a character together with
    the accents and joiners after it: the paste erases the selection and none of the user's own
    text before it."""

    def setUp(self):
        super().setUp()
        self.terminal = BashInXTerm(starts=["echo keep " + selected for selected in SELECTIONS])
        self.terminal.activate()

    def tearDown(self):
        self.terminal.close()

    def test_the_paste_erases_the_selection_and_keeps_what_was_typed_before_it(self):
        for count, selected in enumerate(SELECTIONS, start=1):
            with self.subTest(selected=selected):
                wait_for(lambda: self.terminal.lines().count("<editing>") >= count,
                         what="the line in bash's editor")
                time.sleep(0.3)  # bash hands the terminal to its line editor just after the note
                # The combination named: the paste erases without reading the line back, which
                # is what is counted here.
                pasted = self.kestro.invoke("write_and_paste_to_app", {
                    "targetHwnd": self.terminal.xid, "text": "NEW", "pasteCombo": "shift_insert",
                    "undoOriginal": selected, "eraseInTerminal": True})
                self.assertEqual(pasted, {"ok": True})
                time.sleep(0.2)
                xdotool("key", "Return")
                wait_for(lambda: len(self.terminal.typed_lines()) >= count, what="the line typed")
                self.assertEqual(self.terminal.typed_lines()[count - 1], "echo keep NEW")
        self.assertFalse(self.terminal.interrupted())

if __name__ == "__main__":
    unittest.main()
