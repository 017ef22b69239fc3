"""A program that is slow to copy and to paste (a starved machine, a busy build): it takes the
clipboard only some time after the copy keys reached it, and reads it only some time after the
paste keys. A capture must not call its selection missing, and a paste must not end before it has
the text, or whatever Kestro puts on the clipboard next (the next run's copy, an undo's restore)
is what lands in the document. A small program stands in for the slow editor."""

import json
import os
import subprocess
import sys
import tempfile
import time
import unittest

from desktop_programs import find_window, window_exists
from harness import KestroTestCase, end_process, require_display, wait_for, xdotool
from sni_host import Item, kestro_with_a_tray_host

HERE = os.path.dirname(os.path.abspath(__file__))
# Within the bounded wait for a window to handle keys, beyond the paste's fixed 50 ms and the
# capture's 24 looks at the clipboard, 50 ms apart.
DELAY_S = 1.6
SELECTED = "the selected words"


class SlowEditor:
    """slow_editor.py in a process of its own; reads back the texts it pasted."""

    def __init__(self):
        self.pastes_path = os.path.join(tempfile.mkdtemp(prefix="kestro-paste."), "pastes.json")
        title = f"slow-editor-{os.getpid()}-{time.monotonic_ns()}"
        self.process = subprocess.Popen([sys.executable, os.path.join(HERE, "slow_editor.py"),
                                         title, self.pastes_path, str(DELAY_S), SELECTED])
        self.xid = wait_for(lambda: find_window(f"^{title}$"), timeout=30, what="the slow editor")

    def pastes(self):
        try:
            with open(self.pastes_path) as f:
                return json.load(f)
        except FileNotFoundError:
            return []

    def close(self):
        end_process(self.process)
        wait_for(lambda: not window_exists(self.xid), what="the slow editor closed")


class SlowProgramTest(KestroTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.program = SlowEditor()

    @classmethod
    def tearDownClass(cls):
        cls.program.close()
        super().tearDownClass()

    def setUp(self):
        require_display(self)
        xdotool("windowactivate", "--sync", self.program.xid)

    def test_a_late_copy_is_still_captured(self):
        self.assertEqual(self.kestro.invoke("capture_selected_text_from_app", {}),
                         {"ok": {"text": SELECTED, "selectedAll": False}})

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

    def test_the_pill_keeps_moving_and_other_calls_are_answered_while_a_slow_program_copies(self):
        """The capture waits on the program for over a second and a half. Meanwhile the status
        pill goes on drawing its frames, and a call the page sends beside the capture (the tray's
        busy state, here the own-window check) is answered at once, not after the capture."""
        self.assertEqual(self.kestro.invoke("show_overlay_window", {"mode": "translate"}),
                         {"ok": None})
        self.addCleanup(self.kestro.invoke, "hide_overlay_window", {"status": "abort"})
        self.kestro.eval("window.__frames = []; (function frame() {"
                         " window.__frames.push(performance.timeOrigin + performance.now());"
                         " requestAnimationFrame(frame); })(); return true;", window="overlay")
        began, other_at, captured, captured_at = self.kestro.eval(
            "const clock = () => performance.timeOrigin + performance.now();"
            "const bridge = window.__KESTRO_BRIDGE__; const began = clock();"
            "const capture = bridge.invoke('capture_selected_text_from_app', {});"
            "await bridge.invoke('is_own_window', {hwndVal: 0}); const otherAt = clock();"
            "const captured = await capture;"
            "return [began, otherAt, captured, clock()];")
        self.assertEqual(captured, {"text": SELECTED, "selectedAll": False})
        self.assertGreater(captured_at - began, DELAY_S * 1000)
        self.assertLess(other_at - began, (captured_at - began) / 2)
        frames = [t for t in self.kestro.eval("return window.__frames;", window="overlay")
                  if began <= t <= captured_at]
        gaps = [b - a for a, b in zip([began] + frames, frames + [captured_at])]
        self.assertLess(max(gaps), DELAY_S * 1000 / 3, "the pill stood still while Kestro waited")


class QuitWhileCopyingTest(unittest.TestCase):
    """The user quits from the tray while the slow program copies: the capture runs to its end
    first, as it did when it held the event loop, rather than being cut with the clipboard
    cleared and the copy keys on their way."""

    def test_the_capture_ends_before_the_program_does(self):
        require_display(self)
        kestro, bus, watcher = kestro_with_a_tray_host(self)
        _, service = wait_for(lambda: watcher.registered and watcher.registered[0],
                              what="the tray item")
        item = Item(bus.connect(), service)
        program = SlowEditor()
        self.addCleanup(program.close)
        xdotool("windowactivate", "--sync", program.xid)

        began = time.monotonic()
        kestro.eval("window.__KESTRO_BRIDGE__.invoke('capture_selected_text_from_app', {});"
                    "return true;")
        time.sleep(0.3)  # the copy keys are out; the program answers them 1.6 s later
        item.click_menu(item.menu_items()["Quit Kestro"])
        self.assertEqual(kestro.process.wait(timeout=20), 0)
        self.assertIn("Captured selection on attempt", kestro.stdout(), kestro.last_lines())
        self.assertGreater(time.monotonic() - began, DELAY_S)


if __name__ == "__main__":
    unittest.main()
