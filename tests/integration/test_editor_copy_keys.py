"""The whole loop in editors whose keys are not the usual ones: KDE's editor (kwrite), whose Ctrl+C
copies the line at the caret when nothing is selected; gvim, whose Ctrl+C ends Visual mode and
whose Ctrl+V starts a block selection; Emacs, whose Ctrl+C is a prefix key. The hotkeys are
pressed with xdotool and the local test server answers."""

import time
import unittest

from desktop_programs import Emacs, GVim, KdeEditor, clipboard, xdotool
from harness import Kestro, TestProvider, keys_down, require_display, wait_for
from pipeline_driver import PipelineDriver

NO_TEXT = "No text selected — highlight text first, then press the hotkey."
NO_SELECTION = "No text selected/highlighted in target app! Highlight text first, then press hotkey."
REPLY = "[test reply] "
NO_PASTE_KEY = "does not paste with Ctrl+V (an editor such as gvim or Emacs); the text is on the clipboard"


def setUpModule():
    global provider, kestro, driver
    provider = TestProvider()
    kestro = Kestro().wait_loaded()
    driver = PipelineDriver(kestro)
    driver.use_provider(provider.base("fast"))


def tearDownModule():
    kestro.stop()
    provider.stop()


def ending(pill):
    return [event for event in pill if event[0] != "overlay-start"][-1][0]


class KdeEditorTest(unittest.TestCase):
    DOCUMENT = "Kata pertama.\nSelamat pagi, apa kabar?\n\n"

    @classmethod
    def setUpClass(cls):
        cls.editor = KdeEditor("kde", cls.DOCUMENT)

    @classmethod
    def tearDownClass(cls):
        cls.editor.close()

    def setUp(self):
        require_display(self)
        self.editor.activate()

    def set_document(self, text):
        self.editor.set_document(text, kestro)

    def select_second_line(self):
        self.editor.keys("ctrl+Home", "Down", "Home", "shift+End")
        wait_for(lambda: clipboard("primary") == "Selamat pagi, apa kabar?",
                 what="the line selected")

    def test_a_press_with_nothing_selected_leaves_the_next_capture_working(self):
        # On an empty line the editor copies only a line break: nothing selected. The capture
        # after it, over a real selection, must still work, and so must the popup's insert and
        # the undo.
        self.set_document(self.DOCUMENT)
        self.editor.keys("ctrl+End")
        lines, pill = driver.press("ctrl+alt+1")
        self.assertEqual(lines[-1], NO_TEXT)
        self.assertEqual(ending(pill), "overlay-error")
        self.assertEqual(keys_down(), set(), "no key is left held")

        self.select_second_line()
        lines, pill = driver.press("ctrl+alt+1")
        self.assertEqual(lines[-1], f"Replaced (TRANSLATE): 'Selamat pagi, apa kabar?' -> "
                                    f"'{REPLY}Selamat pagi, apa kabar?'", kestro.last_lines())
        self.assertEqual(self.editor.text(),
                         f"Kata pertama.\n{REPLY}Selamat pagi, apa kabar?\n\n")

        self.editor.keys("ctrl+Home", "Down", "End")  # back after the pasted text, for the undo
        lines, pill = driver.press("ctrl+alt+z")
        self.assertEqual(lines[-1], "Undo: original text restored")
        self.assertEqual(self.editor.text(), self.DOCUMENT)

    def test_nothing_selected_on_a_line_with_text_changes_nothing(self):
        # The editor copies the line at the caret and moves the caret to the line's start; the run
        # took that line for the selection and pasted its translation in above it.
        self.set_document(self.DOCUMENT)
        self.select_second_line()
        self.editor.keys("End")  # the selection ends; the primary selection still holds it
        lines, pill = driver.press("ctrl+alt+1")
        self.assertEqual(lines[-1], NO_TEXT)
        self.assertEqual(ending(pill), "overlay-error")
        self.assertEqual(self.editor.text(), self.DOCUMENT)

    def test_the_popup_inserts_over_the_selection(self):
        self.set_document(self.DOCUMENT)
        self.select_second_line()
        driver.press("ctrl+alt+2")
        review = kestro.windows()["review"]["xid"]
        wait_for(lambda: kestro.eval("return document.querySelector('.result')?.textContent ?? "
                                     "document.querySelector('.result')?.value ?? null",
                                     window="review") == REPLY + "Selamat pagi, apa kabar?",
                 timeout=15, what="the result in the popup")
        xdotool("windowactivate", "--sync", review)
        xdotool("key", "Return")
        wait_for(lambda: f"Inserted from Popup Review: '{REPLY}Selamat pagi, apa kabar?'"
                 in driver.lines(), timeout=15, what="the insert logged")
        self.assertEqual(self.editor.text(),
                         f"Kata pertama.\n{REPLY}Selamat pagi, apa kabar?\n\n")


class GvimTest(unittest.TestCase):
    DOCUMENT = "Kata pertama.\nSelamat pagi, apa kabar?\nLine 3\n"

    @classmethod
    def setUpClass(cls):
        cls.editor = GVim("gvim", cls.DOCUMENT)

    @classmethod
    def tearDownClass(cls):
        cls.editor.close()

    def setUp(self):
        require_display(self)
        self.editor.activate()
        self.editor.keys("Escape", "g", "g", "0")

    def select(self, *keys, expected):
        self.editor.keys(*keys)
        wait_for(lambda: clipboard("primary") == expected, what="the Visual selection")

    def test_a_visual_selection_is_translated_onto_the_clipboard_and_the_document_kept(self):
        self.select("j", "v", "g", "underscore", expected="Selamat pagi, apa kabar?")
        lines, pill = driver.press("ctrl+alt+1")
        self.assertIn('Read captured text = "Selamat pagi, apa kabar?"', lines)
        self.assertIn(NO_PASTE_KEY, lines[-1])
        self.assertTrue(lines[-1].startswith("Paste failed: "), lines[-1])
        self.assertEqual(ending(pill), "overlay-error")
        self.assertEqual(clipboard(), REPLY + "Selamat pagi, apa kabar?")
        self.assertEqual(self.editor.text(), self.DOCUMENT)

    def test_lines_selected_go_to_the_popup_and_its_insert_leaves_them_on_the_clipboard(self):
        self.select("V", "j", expected="Kata pertama.\nSelamat pagi, apa kabar?\n")
        lines, pill = driver.press("ctrl+alt+2")
        self.assertIn('Read captured text = "Kata pertama.\nSelamat pagi, apa kabar?"', lines)
        review = kestro.windows()["review"]["xid"]
        xdotool("windowactivate", "--sync", review)
        xdotool("key", "Return")
        wait_for(lambda: any(line.startswith("Popup Review insert failed: ") and NO_PASTE_KEY in line
                             for line in driver.lines()), timeout=15, what="the insert refused")
        self.assertEqual(clipboard(), REPLY + "Kata pertama.\nSelamat pagi, apa kabar?\n")
        self.editor.activate()
        self.assertEqual(self.editor.text(), self.DOCUMENT)

    def test_nothing_selected_is_said_although_gvim_still_holds_an_earlier_selection(self):
        self.select("v", "e", expected="Kata")
        self.editor.keys("Escape")  # Visual mode ends; gvim keeps "Kata" in the primary selection
        started = len(kestro.stdout())
        lines, pill = driver.press("ctrl+alt+1")
        self.assertEqual(lines[-1], NO_TEXT)
        self.assertIn("handled the copy keys and ended no selection", kestro.stdout()[started:])
        self.assertEqual(self.editor.text(), self.DOCUMENT)

    def test_the_whole_field_fallback_sends_no_select_all(self):
        # Ctrl+A adds one to the number at the cursor in gvim.
        self.editor.keys("G", "0")
        answer = kestro.invoke("capture_selected_text_from_app", {"selectAllIfEmpty": True})
        self.assertEqual(answer, {"error": NO_SELECTION})
        self.assertEqual(self.editor.text(), self.DOCUMENT)


class EmacsTest(unittest.TestCase):
    DOCUMENT = "Kata pertama.\nSelamat pagi, apa kabar?\n"

    def setUp(self):
        require_display(self)
        self.editor = Emacs("emacs", self.DOCUMENT)
        self.addCleanup(self.editor.close)
        self.editor.activate()

    def test_nothing_selected_gets_no_key(self):
        self.editor.keys("ctrl+End")
        lines, pill = driver.press("ctrl+alt+1")
        self.assertEqual(lines[-1], NO_TEXT)
        self.editor.type("Z")  # typed into the document, not taken as the end of a Ctrl+C command
        self.assertEqual(self.editor.text(), self.DOCUMENT + "Z\n")  # Emacs ends it in a break

    def test_the_active_region_is_translated_onto_the_clipboard_and_the_document_kept(self):
        self.editor.keys("ctrl+Home", "Down", "shift+End")
        wait_for(lambda: clipboard("primary") == "Selamat pagi, apa kabar?", what="the region")
        lines, pill = driver.press("ctrl+alt+1")
        self.assertIn('Read captured text = "Selamat pagi, apa kabar?"', lines)
        self.assertIn(NO_PASTE_KEY, lines[-1])
        self.assertEqual(ending(pill), "overlay-error")
        self.assertEqual(clipboard(), REPLY + "Selamat pagi, apa kabar?")
        self.editor.type("Z")
        self.assertEqual(self.editor.text(), "Kata pertama.\nSelamat pagi, apa kabar?Z\n")


if __name__ == "__main__":
    unittest.main()
