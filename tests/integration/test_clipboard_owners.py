"""Programs that serve the clipboard otherwise than the conventions say: an answer of another type
than the one asked for, an answer that is no text, UTF-8 sent as STRING (Latin-1), no answer at
all, a clipboard manager that fills the emptied clipboard back with its own older text. The
capture must read the text the program holds, or say that nothing was copied, soon: never take
bytes for text they are not, nor an old text for the selection, never hold the command long. A
small program stands in for each kind of owner (odd_clipboard_owner.py); xclipboard is the
clipboard manager."""

import os
import subprocess
import sys
import time
import unittest

from desktop_programs import ClipboardMarker, Editor, find_window, window_exists
from harness import KestroTestCase, end_process, wait_for, xdotool
from odd_clipboard_owner import big_text

HERE = os.path.dirname(os.path.abspath(__file__))
NO_SELECTION = ("No text selected/highlighted in target app! Highlight text first, then press "
                "hotkey.")


class OddOwner:
    """odd_clipboard_owner.py in a process of its own, in front."""

    def __init__(self, mode, selected):
        title = f"odd-owner-{mode}-{os.getpid()}-{time.monotonic_ns()}"
        program = os.path.join(HERE, "odd_clipboard_owner.py")
        self.process = subprocess.Popen([sys.executable, program, title, mode, selected])
        self.xid = wait_for(lambda: find_window(f"^{title}$"), timeout=30, what="the owner")
        xdotool("windowactivate", "--sync", self.xid)

    def close(self):
        end_process(self.process)
        wait_for(lambda: not window_exists(self.xid), what="the owner closed")


class OddClipboardOwnerTest(KestroTestCase):
    def capture_from(self, mode, selected):
        owner = OddOwner(mode, selected)
        try:
            return self.kestro.invoke("capture_selected_text_from_app", {})
        finally:
            owner.close()

    def test_the_text_is_read_as_what_its_answer_says_it_is(self):
        cases = [
            # (mode, what the program holds)
            ("utf8-as-string", "café crème"),
            ("atom-for-text", "déjà vu"),
            ("utf8-in-string", "naïve 日本語 €"),
        ]
        for mode, selected in cases:
            with self.subTest(mode=mode):
                self.assertEqual(self.capture_from(mode, selected),
                                 {"ok": {"text": selected, "selectedAll": False}})

    def test_a_big_text_sent_slowly_in_pieces_is_read_whole(self):
        # Its pieces kept coming, but the whole took longer than the read's one time limit: the
        # read gave up on every look and the capture found nothing selected.
        captured = self.capture_from("slow-pieces", "a line of the long report; ")
        self.assertEqual(captured.get("ok", {}).get("text"),
                         big_text("a line of the long report; ").strip(), captured.get("error"))

    def test_an_owner_that_never_answers_ends_the_capture_soon(self):
        # Each of the 24 looks at the clipboard asking anew and waiting its whole time limit
        # held the command (and the program's whole interface) for half a minute.
        started = time.monotonic()
        self.assertEqual(self.capture_from("never", "unread words"), {"error": NO_SELECTION})
        self.assertLess(time.monotonic() - started, 12.0)
        said = [line for line in self.kestro.stdout().splitlines() if "did not answer" in line]
        self.assertEqual(len(said), 1, said)  # once, not once a look


class ClipboardManagerTest(KestroTestCase):
    """xclipboard answers every change of the clipboard by taking it over with what it read, and an
    empty clipboard by putting back the text it showed last."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.manager = subprocess.Popen(["xclipboard"], stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        wait_for(lambda: find_window("^xclipboard$"), timeout=30, what="xclipboard")
        cls.editor = Editor("clipboard-manager", "the words of the document")

    @classmethod
    def tearDownClass(cls):
        cls.editor.close()
        end_process(cls.manager)
        super().tearDownClass()

    def setUp(self):
        super().setUp()
        self.editor.activate()

    def test_the_text_it_puts_back_is_never_taken_for_the_selection(self):
        marker = ClipboardMarker()
        with marker as old_text:
            # xclip serves the text until another program takes the clipboard over.
            wait_for(lambda: marker.process.poll() is not None, what="xclipboard to take it over")
            self.editor.keys("ctrl+End")  # nothing selected
            self.assertEqual(self.kestro.invoke("capture_selected_text_from_app", {}),
                             {"error": NO_SELECTION}, old_text)

        self.editor.keys("ctrl+a")  # a real copy still counts
        self.assertEqual(self.kestro.invoke("capture_selected_text_from_app", {}),
                         {"ok": {"text": "the words of the document", "selectedAll": False}})


if __name__ == "__main__":
    unittest.main()
