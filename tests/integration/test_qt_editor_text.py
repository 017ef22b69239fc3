"""Capture, paste and undo against a real Qt editor (featherpad) under the test X session. Qt
answers the ping that tells Kestro a run of keys has been handled in its own way; an undo must
get that answer instead of waiting out its limit."""

import unittest

from desktop_programs import QtEditor
from harness import KestroTestCase, require_display, wait_for

RAN_OUT = "did not confirm"


class QtEditorTextTest(KestroTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.editor = QtEditor("qtdocument", "The quick brown fox")

    @classmethod
    def tearDownClass(cls):
        cls.editor.close()
        super().tearDownClass()

    def setUp(self):
        require_display(self)
        self.editor.activate()

    def set_document(self, text):
        self.editor.set_document(text, self.kestro)

    def test_capture_of_a_selection(self):
        self.set_document("The quick brown fox")
        self.editor.select_last_words(2)
        self.assertEqual(self.kestro.invoke("capture_selected_text_from_app", {}),
                         {"ok": {"text": "brown fox", "selectedAll": False}})

    def test_undo_of_a_long_paragraph_knows_when_the_editor_has_caught_up(self):
        paragraph = ("Der schnelle braune Fuchs springt über den faulen Hund. " * 8)[:400]
        for original in ("kurz", "knapp"):  # the second undo must not find the editor written off
            self.set_document("Intro: ")
            started = len(self.kestro.stdout())
            self.assertEqual(self.kestro.invoke("write_and_paste_to_app", {
                "targetHwnd": self.editor.xid, "text": paragraph, "undoOriginal": original}),
                {"ok": True})
            self.assertEqual(self.kestro.invoke("undo_last_replace", {}),
                             {"ok": {"status": "undone", "reason": None, "mode": "translate"}})
            self.assertEqual(self.editor.text(), "Intro: " + original)
            self.assertNotIn(RAN_OUT, self.kestro.stdout()[started:])


if __name__ == "__main__":
    unittest.main()
