"""NUL both ways. A word processor offers its text/plain with a terminating NUL: the capture cuts
it, so the provider gets the text without it and the undo counts the characters the document has.
A GTK editor such as mousepad pastes only what comes before the first NUL: an answer with a NUL in
it is pasted without it, whole, and the undo takes it back."""

import unittest

from desktop_programs import Editor
from harness import wait_for
from pipeline_driver import PipelineTestCase
from test_clipboard_owners import OddOwner


class NulTextTest(PipelineTestCase):
    provider_mode = None

    def test_an_answer_with_nul_is_pasted_whole_into_mousepad_and_undone(self):
        self.driver.use_provider(self.provider.base_saying("Selamat\0 pagi\0"))
        editor = Editor("nul-answer")
        try:
            editor.activate()
            editor.type("Good morning")
            wait_for(lambda: editor.text() == "Good morning", what="document typed")
            editor.select_last_words(1)
            lines, _pill = self.driver.press("ctrl+alt+1")
            self.assertEqual(editor.text(), "Good Selamat pagi")
            self.assertIn("Removed 2 NUL characters from the pasted text", lines)

            lines, _pill = self.driver.press("ctrl+alt+z")
            self.assertEqual(lines[-1], "Undo: original text restored")
            self.assertEqual(editor.text(), "Good morning")
        finally:
            editor.close()

    def test_a_copied_text_ending_in_nul_reaches_the_provider_without_it(self):
        self.driver.use_provider(self.provider.base("fast"))
        owner = OddOwner("nul-terminated", "Apa kabar?")
        try:
            started = len(self.kestro.stdout())
            lines, _pill = self.driver.press("ctrl+alt+1")
            self.assertIn('Read captured text = "Apa kabar?"', lines)
            chat = self.provider.requests_to("/chat/completions")[-1]
            asked = [m["content"] for m in chat["messages"] if m["role"] == "user"][-1]
            self.assertIn("Apa kabar?", asked)
            self.assertNotIn("\0", asked)
            log = self.kestro.stdout()[started:]
            self.assertIn("(10 chars)", log.split("Captured selection on attempt", 1)[1].splitlines()[0])
            self.assertRegex(log, r"Stashed translate replace on window \d+ \(10 -> \d+ chars\)")
        finally:
            owner.close()


if __name__ == "__main__":
    unittest.main()
