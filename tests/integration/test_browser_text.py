"""Kestro in web browsers, where people select most of their text: Firefox ESR and Chromium show a
page of text fields of our own on loopback (browser_page.py), the hotkeys run against the local
test provider, and the page itself reports what its fields hold, which field has the focus and
what each paste brought."""

import time
import unittest

from browser_page import FieldPage
from browsers import Chromium, Firefox
from desktop_programs import clipboard
from harness import (Kestro, TestProvider, active_window, move_pointer, require_display,
                     wait_for, window_frame, xdotool)
from pipeline_driver import PipelineDriver

NO_TEXT = "No text selected — highlight text first, then press the hotkey."
RESTORED = "Undo: original text restored"
REPLY = "[test reply] "
ARABIC = "مرحبا بالعالم يا صديقي"  # "hello world, my friend"

_shared = {}


def setUpModule():
    _shared["page"] = FieldPage()
    _shared["provider"] = TestProvider(lifetime=900)
    _shared["kestro"] = Kestro().wait_loaded(timeout=90)
    _shared["driver"] = PipelineDriver(_shared["kestro"])
    _shared["driver"].use_provider(_shared["provider"].base("fast"))


def tearDownModule():
    _shared["kestro"].stop()
    _shared["provider"].stop()
    _shared["page"].stop()


class BrowserTextCases:
    """The cases, run in each browser by the classes below."""

    BROWSER = None

    @classmethod
    def setUpClass(cls):
        cls.page, cls.kestro, cls.driver = _shared["page"], _shared["kestro"], _shared["driver"]
        cls.provider = _shared["provider"]
        cls.page.connected.clear()
        cls.browser = cls.BROWSER(cls.page.url)
        if not cls.page.connected.wait(180):
            cls.browser.close()
            raise AssertionError(f"{cls.BROWSER.NAME} did not load the page")

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()

    def setUp(self):
        require_display(self)
        self.browser.activate()
        # A click on the page's empty part: the keyboard focus is in the page, not in the
        # address bar, when the page then focuses a field of its own.
        xdotool("mousemove", "--window", self.browser.xid, 850, 650, "click", 1)
        self.page.call("state")  # forgets what earlier tests left recorded

    # -- helpers -----------------------------------------------------------------------------
    def put(self, field, text, start=0, end=None):
        """Fills a field and selects [start, end) of it (to its end when end is None)."""
        self.page.call("fill", id=field, text=text)
        self.page.call("select", id=field, start=start, end=end)

    def press(self, keys, timeout=60.0):
        try:
            lines, _pill = self.driver.press(keys, timeout=timeout)
        except (AssertionError, OSError) as failure:
            raise AssertionError(f"{failure}\n{self.kestro.last_lines()}") from None
        return lines

    def field(self, field):
        state = self.page.call("state")
        return state["fields"][field], state

    def wait_field(self, field, text):
        return wait_for(lambda: (lambda now: now if now[0] == text else None)(self.field(field)),
                        timeout=15, what=f"{field} to read {text!r}")[1]

    # -- cases -------------------------------------------------------------------------------
    def test_translate_replaces_the_selection_in_each_kind_of_field_and_undo_restores_it(self):
        document = "Kami makan nasi goreng"
        for field in ("area", "line", "rich", "inner"):  # inner: a textarea in an iframe
            with self.subTest(field=field):
                self.put(field, document, start=11)
                lines = self.press("ctrl+alt+1")
                self.assertEqual(lines[-1],
                                 f"Replaced (TRANSLATE): 'nasi goreng' -> '{REPLY}nasi goreng'")
                state = self.wait_field(field, f"Kami makan {REPLY}nasi goreng")
                self.assertEqual(state["focused"], "frame:inner" if field == "inner" else field)
                pastes = [seen for seen in state["seen"] if seen["kind"] == "paste"]
                self.assertEqual([(paste["target"], paste["types"]) for paste in pastes],
                                 [(field, ["text/plain"])], "one paste, of plain text only")

                self.assertEqual(self.press("ctrl+alt+z")[-1], RESTORED)
                self.wait_field(field, document)
                self.assertEqual(clipboard(), "nasi goreng")

    def test_the_browsers_own_undo_takes_a_replacement_back_in_one_step(self):
        self.put("area", "hello world", start=6)
        self.press("ctrl+alt+1")
        self.wait_field("area", f"hello {REPLY}world")
        xdotool("key", "ctrl+z")
        state = self.wait_field("area", "hello world")
        self.assertEqual(state["selection"], [6, 11])

    def test_undo_in_a_right_to_left_field(self):
        # Chromium's Shift+Left walks toward the end of the text in a right-to-left field (an
        # Arabic or Hebrew page), where undo selected what follows the pasted text, or nothing,
        # and told the user the text had changed.
        cases = (("the whole field", 0, None), ("a word in its middle", 6, 13))
        for what, start, end in cases:
            with self.subTest(what):
                self.put("rtl", ARABIC, start=start, end=end)
                end = len(ARABIC) if end is None else end
                self.press("ctrl+alt+1")
                self.wait_field("rtl", ARABIC[:start] + REPLY + ARABIC[start:end] + ARABIC[end:])
                self.assertEqual(self.press("ctrl+alt+z")[-1], RESTORED)
                self.wait_field("rtl", ARABIC)

    def test_the_review_popup_opens_beside_the_pointer_and_inserts_into_the_same_field(self):
        self.put("line", "Kata pertama. Selamat pagi dunia", start=14)
        move_pointer(500, 400)
        mark = self.driver.mark()
        review = self.kestro.windows()["review"]["xid"]
        xdotool("key", "ctrl+alt+2")
        wait_for(lambda: window_frame(review)[4] and active_window() == review, timeout=30,
                 what="the review popup shown and focused")
        self.assertEqual(window_frame(review)[:2], (516, 416))
        wait_for(lambda: any(line.startswith("Popup Review ready")
                             for line in self.driver.lines_since(mark)),
                 timeout=30, what="the streamed result")
        xdotool("key", "Return")
        state = self.wait_field("line", f"Kata pertama. {REPLY}Selamat pagi dunia")
        self.assertEqual(state["focused"], "line")
        wait_for(lambda: active_window() == self.browser.xid, what="the browser in front again")

    def test_a_password_field_is_never_copied_out(self):
        asked_before = len(self.provider.requests_to("chat/completions"))
        self.put("secret", "hunter2 correct horse")
        self.assertEqual(self.press("ctrl+alt+1")[-1], NO_TEXT)
        self.assertEqual(len(self.provider.requests_to("chat/completions")), asked_before)
        self.assertNotIn("hunter2", clipboard() or "")
        self.assertEqual(self.field("secret")[0], "hunter2 correct horse")

    def test_a_selection_of_100_kb_is_replaced_whole_and_handed_back_on_undo(self):
        big = ("Der schnelle braune Fuchs springt über den faulen Hund. " * 1800)[:100_000].strip()
        self.put("area", big)
        self.press("ctrl+alt+1", timeout=120)
        self.assertEqual(self.field("area")[0], REPLY + big)
        self.assertEqual(self.press("ctrl+alt+z")[-1],
                         "Undo: left the document untouched because the text is too long to "
                         "select safely — original text is on the clipboard")
        self.assertEqual(clipboard(), big)


class FirefoxTextTest(BrowserTextCases, unittest.TestCase):
    BROWSER = Firefox


class ChromiumTextTest(BrowserTextCases, unittest.TestCase):
    BROWSER = Chromium


if __name__ == "__main__":
    unittest.main()
