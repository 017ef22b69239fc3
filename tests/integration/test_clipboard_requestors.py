"""Other programs reading what Kestro put on the clipboard: a large text goes out in INCR pieces,
and a program that gave up on a transfer part way and asks again must get the whole text, never
the rest of the transfer it left. A small reader stands in for the program
(clipboard_requestor.py)."""

import unittest

from clipboard_requestor import ClipboardRequestor
from harness import KestroTestCase

BIG = "".join(f"line {n}: naïve 日本語 €\n" for n in range(20000))  # about 600 KB


class ClipboardRequestorTest(KestroTestCase):
    def setUp(self):
        super().setUp()
        self.requestor = ClipboardRequestor()
        self.addCleanup(self.requestor.close)
        self.assertEqual(self.kestro.invoke("write_clipboard_text", {"text": BIG}), {"ok": None})

    def test_a_large_text_goes_out_whole_in_pieces(self):
        self.assertEqual(self.requestor.read_text(), BIG)

    def test_asking_again_after_giving_up_part_way_gets_the_whole_text(self):
        self.assertIsNone(self.requestor.read_text(give_up_after_pieces=3))
        self.assertEqual(self.requestor.read_text(), BIG)


if __name__ == "__main__":
    unittest.main()
