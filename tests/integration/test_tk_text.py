"""Paste and undo against a Tk text widget under the test X session. On X11, Tk's paste inserts at
the insertion cursor and keeps the selected text: Kestro deletes the selection first, and only
while the widget still holds the text to replace selected."""

import unittest

from desktop_programs import TkText, clipboard
from harness import KestroTestCase, require_display, wait_for

SELECTION_GONE = ("The text to replace is no longer selected in the target window, so nothing was "
                  "pasted over it. The text is on the clipboard; nothing was pasted.")


class TkTextTest(KestroTestCase):
    def setUp(self):
        require_display(self)
        self.editor = TkText("tkdocument", "The quick brown fox")
        self.addCleanup(self.editor.close)
        self.editor.activate()

    def capture_last_words(self, count):
        self.editor.select_last_words(count)
        return self.kestro.invoke("capture_selected_text_from_app", {})

    def assert_document(self, expected):
        wait_for(lambda: self.editor.text() == expected, timeout=5,
                 what=f"the document to read {expected!r} (it reads {self.editor.text()!r})")

    def test_a_replace_and_its_undo_each_take_the_place_of_the_selection(self):
        self.assertEqual(self.capture_last_words(2),
                         {"ok": {"text": "brown fox", "selectedAll": False}})
        self.assertEqual(self.kestro.invoke("write_and_paste_to_app", {
            "targetHwnd": self.editor.xid, "text": "red cat", "undoOriginal": "brown fox"}),
            {"ok": True})
        self.assert_document("The quick red cat")
        self.assertEqual(self.kestro.invoke("undo_last_replace", {}),
                         {"ok": {"status": "undone", "reason": None, "mode": "translate"}})
        self.assert_document("The quick brown fox")

    def test_a_selection_gone_before_the_paste_leaves_the_document_alone(self):
        self.assertEqual(self.capture_last_words(2)["ok"]["text"], "brown fox")
        self.editor.keys("Home")  # the selection ends, the cursor moves
        self.assertEqual(self.kestro.invoke("write_and_paste_to_app", {
            "targetHwnd": self.editor.xid, "text": "red cat", "undoOriginal": "brown fox"}),
            {"error": SELECTION_GONE})
        self.assertEqual(clipboard(), "red cat")
        self.assert_document("The quick brown fox")


if __name__ == "__main__":
    unittest.main()
