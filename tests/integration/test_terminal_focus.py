"""What a terminal is, through the whole loop (a hotkey, the local test server, the paste).

An editor whose window also has a terminal panel (geany, whose VTE terminal tab runs a shell of
its own, so its process holds a pseudo-terminal) is an editor where its text has the focus: the
selection is replaced, the text before it kept, and the undo puts it back. Its terminal panel,
where that has the focus, gets the terminal's path. What has the focus is read from the
accessibility bus, which geany publishes on.

A terminal on no name list that publishes nothing (st under another name) shows only its
pseudo-terminal, as such an editor does: it is read without a key, and a replace is not typed.

A terminal's selection is erased from the cursor back only where it is what ends the typed line:
in xterm, which publishes nothing, the selection must run past the line's end; in a VTE terminal
that publishes its text (lxterminal), the text before its cursor is read back. A selection dragged
one character short leaves the line alone and the result on the clipboard."""

import os
import time
import unittest

from accessibility import Atspi, accessibility_bus, application_of, find
from desktop_programs import (FIRST_LINE, AccessibleLXTerminal, Geany, UnlistedTerminal, XTerm,
                              clipboard, xdotool)
from harness import wait_for
from pipeline_driver import PipelineTestCase

NO_TEXT = "No text selected — highlight text first, then press the hotkey."
LINE = "Selamat pagi, apa kabar?"
REPLY = "[test reply] "


def ending(pill):
    """The pill's final event: its name, and its label for notices."""
    name, payload = [event for event in pill if event[0] != "overlay-start"][-1]
    return (name, payload) if name == "overlay-notice" else (name,)


def published_terminal(pid):
    """The terminal widget that the process publishes on the accessibility bus."""
    return wait_for(lambda: (lambda app: app and find(app, lambda node: node.get_role() == Atspi.Role.TERMINAL))(
        application_of(pid)), timeout=30, what="the terminal widget on the accessibility bus")


def drag_over(terminal, first, last):
    """Drags the mouse from the character at offset first to the one at offset last (included)
    of a terminal widget's published text, as a user selects."""
    start = Atspi.Text.get_character_extents(terminal, first, Atspi.CoordType.SCREEN)
    end = Atspi.Text.get_character_extents(terminal, last, Atspi.CoordType.SCREEN)
    xdotool("mousemove", start.x + 1, start.y + start.height // 2, "mousedown", 1)
    time.sleep(0.1)
    xdotool("mousemove", end.x + end.width - 2, end.y + end.height // 2)
    time.sleep(0.1)
    xdotool("mouseup", 1)


def select_in_published_terminal(terminal, text, short_by=0):
    """Selects the last occurrence of text on the terminal's screen, short_by characters short."""
    shown = Atspi.Text.get_text(terminal, 0, -1)
    first = shown.rindex(text)
    drag_over(terminal, first, first + len(text) - 1 - short_by)
    wait_for(lambda: clipboard("primary") == text[:len(text) - short_by], what="the selection")


class PipelineCase(PipelineTestCase):
    @classmethod
    def setUpClass(cls):
        cls.bus = accessibility_bus()
        os.environ["AT_SPI_BUS_ADDRESS"] = cls.bus  # for this test's own reading of the bus
        super().setUpClass()

    @classmethod
    def kestro_env(cls):
        return {"AT_SPI_BUS_ADDRESS": cls.bus}


class EditorWithTerminalPanelTest(PipelineCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.geany = Geany("panel", "", cls.bus)
        cls.addClassCleanup(cls.geany.close)

    def setUp(self):
        super().setUp()
        self.geany.activate()
        self.geany.focus_editor()

    def set_document(self, text):
        self.geany.set_document(text)

    def test_the_selection_is_replaced_the_text_before_it_kept_and_undo_restores_it(self):
        self.set_document("Kata pertama. " + LINE)
        self.geany.keys("ctrl+End", *["shift+Left"] * len(LINE))
        started = len(self.kestro.stdout())
        lines, pill = self.driver.press("ctrl+alt+1")
        self.assertEqual(lines[-1], f"Replaced (TRANSLATE): '{LINE}' -> '{REPLY}{LINE}'")
        self.assertEqual(ending(pill), ("overlay-done",))
        self.assertEqual(self.geany.text(), "Kata pertama. " + REPLY + LINE)
        self.assertIn("but the focus is on a text widget ('text'): treated as an ordinary "
                      "application", self.kestro.stdout()[started:])

        lines, pill = self.driver.press("ctrl+alt+z")
        self.assertEqual(lines, ["Hotkey PRESSED: Undo Replace", "Undo: original text restored"])
        self.assertEqual(self.geany.text(), "Kata pertama. " + LINE)
        self.assertFalse(self.geany.interrupted())

    def test_nothing_selected_is_said_and_the_document_left_alone(self):
        self.set_document("Kata pertama. " + LINE)
        lines, pill = self.driver.press("ctrl+alt+1")
        self.assertEqual(lines[-1], NO_TEXT)
        self.assertEqual(ending(pill), ("overlay-error",))
        self.assertEqual(self.geany.text(), "Kata pertama. " + LINE)

    def test_the_popups_insert_replaces_the_selection(self):
        self.set_document("Kata pertama. " + LINE)
        self.geany.keys("ctrl+End", *["shift+Left"] * len(LINE))
        self.kestro.listen("review-stream-end", window="review")
        ends = len(self.kestro.received("review-stream-end", window="review"))
        self.driver.press("ctrl+alt+2")
        end = self.kestro.wait_received("review-stream-end", ends + 1, window="review")[-1]
        # Enter in the review page: it closes the popup with the focus back, then asks to insert.
        self.kestro.invoke("close_review_window", {"restoreHwnd": self.geany.xid}, window="review")
        mark = self.driver.mark()
        self.kestro.eval("await window.__KESTRO_BRIDGE__.emit('review-action', "
                         f"{{action: 'insert', text: {end['text']!r}, targetHwnd: {self.geany.xid}, "
                         f"source: {LINE!r}, mode: 'translate'}}); return true;", window="review")
        wait_for(lambda: any(line.startswith(("Inserted from Popup Review", "Popup Review insert failed"))
                             for line in self.driver.lines_since(mark)), timeout=20, what="the insert")
        self.assertIn(f"Inserted from Popup Review: '{REPLY}{LINE}'", self.driver.lines_since(mark))
        self.assertEqual(self.geany.text(), "Kata pertama. " + REPLY + LINE)

    def test_its_terminal_panel_with_the_focus_gets_the_terminal_path(self):
        terminal = published_terminal(self.geany.process.pid)
        self.geany.focus_terminal()
        typed = len(self.geany.typed_lines())
        xdotool("type", "--delay", 20, LINE)
        time.sleep(0.3)
        select_in_published_terminal(terminal, LINE)
        started = len(self.kestro.stdout())
        lines, pill = self.driver.press("ctrl+alt+1")
        self.assertEqual(lines[-1], f"Replaced (TRANSLATE): '{LINE}' -> '{REPLY}{LINE}'")
        log = self.kestro.stdout()[started:]
        self.assertIn("the focus is on a terminal widget ('terminal'): treated as a console", log)
        self.assertIn("Terminal target: the text before the cursor ends with the selection", log)
        xdotool("key", "Return")
        wait_for(lambda: len(self.geany.typed_lines()) > typed, what="the line typed")
        self.assertEqual(self.geany.typed_lines()[typed:], [REPLY + LINE])

        lines, pill = self.driver.press("ctrl+alt+z")
        self.assertEqual(clipboard(), LINE)  # a terminal's undo hands the original back

        # Nothing selected in the panel (the paste took the primary selection): said so, and
        # nothing reaches the program.
        xdotool("key", "Return")
        wait_for(lambda: len(self.geany.typed_lines()) > typed + 1, what="the empty line")
        lines, pill = self.driver.press("ctrl+alt+1")
        self.assertEqual(lines[-1], NO_TEXT)
        xdotool("key", "Return")
        wait_for(lambda: len(self.geany.typed_lines()) > typed + 2, what="the next line")
        self.assertEqual(self.geany.typed_lines()[typed + 1:], ["", ""])
        self.assertFalse(self.geany.interrupted(), "the program in the panel got Ctrl+C")


class UnlistedTerminalTest(PipelineCase):
    def setUp(self):
        super().setUp()
        self.terminal = UnlistedTerminal()
        self.terminal.activate()

    def tearDown(self):
        self.terminal.close()

    def entered_lines(self, count):
        xdotool("key", "Return")
        wait_for(lambda: len(self.terminal.typed_lines()) >= count, what="the line typed")
        return self.terminal.typed_lines()

    def test_it_is_read_without_a_key_and_a_replace_is_left_on_the_clipboard(self):
        started = len(self.kestro.stdout())
        self.assertEqual(self.kestro.invoke("detect_terminal_target", {"targetHwnd": self.terminal.xid}),
                         {"ok": "shift_insert:plainterm"})
        self.assertIn("holds a pseudo-terminal and what has the focus in it cannot be told",
                      self.kestro.stdout()[started:])

        self.terminal.select_first_line()
        self.assertEqual(self.kestro.invoke("capture_selected_text_from_app", {"selectAllIfEmpty": True}),
                         {"ok": {"text": FIRST_LINE, "selectedAll": False}})

        xdotool("type", "--delay", 20, LINE)
        time.sleep(0.3)
        self.terminal.select_typed_line()
        answer = self.kestro.invoke("write_and_paste_to_app", {
            "targetHwnd": self.terminal.xid, "text": REPLY + LINE, "pasteCombo": "auto",
            "undoOriginal": LINE, "eraseInTerminal": True})
        self.assertIn("cannot tell whether the focus in this window is a terminal", answer["error"])
        self.assertEqual(clipboard(), REPLY + LINE)
        self.assertEqual(self.entered_lines(1), [LINE])

        # An insert that replaces nothing (voice input) goes in: both kinds of window take it.
        self.assertEqual(self.kestro.invoke("write_and_paste_to_app", {
            "targetHwnd": self.terminal.xid, "text": "dictated", "pasteCombo": "auto",
            "undoOriginal": ""}), {"ok": True})
        time.sleep(0.3)
        self.assertEqual(self.entered_lines(2), [LINE, "dictated"])
        self.assertFalse(self.terminal.interrupted(), "the running program got Ctrl+C")


class TypedLineEndTest(PipelineCase):
    """A line typed at the program in the terminal, the selection dragged over it by the mouse."""

    def type_line(self, terminal):
        terminal.activate()
        self.typed = len(terminal.typed_lines())
        xdotool("type", "--delay", 20, LINE)
        time.sleep(0.3)

    def entered_line(self, terminal):
        xdotool("key", "Return")
        wait_for(lambda: len(terminal.typed_lines()) > self.typed, what="the line typed")
        self.assertFalse(terminal.interrupted(), "the running program got Ctrl+C")
        return terminal.typed_lines()[self.typed]

    def assert_left_alone(self, terminal, lines, pill):
        self.assertTrue(lines[-1].startswith("Paste failed: The terminal's selection could not be "
                                             "confirmed as the end of the line being typed"), lines[-1])
        self.assertEqual(ending(pill), ("overlay-error",))
        self.assertEqual(clipboard(), REPLY + LINE[:-1])
        self.assertEqual(self.entered_line(terminal), LINE)

    def xterm_drag(self, terminal, last_column):
        """Drags over the second row (the typed line) of an xterm in its fixed 6 x 13 font."""
        row_middle, first = 2 + 13 + 6, 2 + 3
        xdotool("mousemove", "--window", terminal.xid, first, row_middle, "mousedown", 1)
        time.sleep(0.1)
        xdotool("mousemove", "--window", terminal.xid, 2 + 6 * last_column + 3, row_middle)
        time.sleep(0.1)
        xdotool("mouseup", 1)

    def test_xterm_a_selection_dragged_one_short_is_not_erased(self):
        terminal = XTerm()
        try:
            self.type_line(terminal)
            self.xterm_drag(terminal, len(LINE) - 1)  # the pointer's cell is not taken
            wait_for(lambda: clipboard("primary") == LINE[:-1], what="the selection")
            lines, pill = self.driver.press("ctrl+alt+1")
            self.assert_left_alone(terminal, lines, pill)
            self.assertIn("Terminal target: its selection stops short of the end of its line",
                          self.kestro.stdout())
        finally:
            terminal.close()

    def test_xterm_a_selection_dragged_past_the_line_end_is_replaced(self):
        terminal = XTerm()
        try:
            self.type_line(terminal)
            self.xterm_drag(terminal, len(LINE) + 10)
            wait_for(lambda: clipboard("primary") == LINE + "\n", what="the selection")
            lines, pill = self.driver.press("ctrl+alt+1")
            self.assertEqual(lines[-1], f"Replaced (TRANSLATE): '{LINE}' -> '{REPLY}{LINE}'")
            self.assertEqual(self.entered_line(terminal), REPLY + LINE)
        finally:
            terminal.close()

    def test_vte_the_text_before_the_cursor_decides(self):
        terminal = AccessibleLXTerminal(self.bus)
        try:
            widget = published_terminal(terminal.process.pid)
            self.type_line(terminal)
            select_in_published_terminal(widget, LINE, short_by=1)
            lines, pill = self.driver.press("ctrl+alt+1")
            self.assert_left_alone(terminal, lines, pill)
            self.assertIn("Terminal target: the text before the cursor does not end with the "
                          "selection", self.kestro.stdout())

            self.type_line(terminal)
            time.sleep(0.6)  # past the terminal's double-click time
            select_in_published_terminal(widget, LINE)  # to its last character, no line break
            lines, pill = self.driver.press("ctrl+alt+1")
            self.assertEqual(lines[-1], f"Replaced (TRANSLATE): '{LINE}' -> '{REPLY}{LINE}'")
            self.assertEqual(self.entered_line(terminal), REPLY + LINE)
        finally:
            terminal.close()


if __name__ == "__main__":
    unittest.main()
