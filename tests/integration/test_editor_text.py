"""Capture, paste and undo against a real GTK editor (mousepad) under the test X session."""

import subprocess
import time
import unittest

from desktop_programs import Editor, clipboard, keyboard_grabbed, window_exists
from harness import Kestro, KestroTestCase, active_window, keys_down, require_display, wait_for, xdotool

NO_SELECTION = "No text selected/highlighted in target app! Highlight text first, then press hotkey."


class EditorTextTest(KestroTestCase):
    @classmethod
    def setUpClass(cls):
        # A second instance, started here beside the class's own: it pastes once at the start and
        # is undone at the end, when the replacement is older than the one-minute limit: each
        # instance keeps its own record.
        cls.expiring = Kestro()
        cls.addClassCleanup(cls.expiring.stop)
        cls.expiring.wait_loaded()
        cls.expiring_editor = Editor("expiring", "keep this")
        cls.expiring_editor.activate()
        cls.expiring_editor.select_last_words(1)
        assert cls.expiring.invoke("write_and_paste_to_app", {
            "targetHwnd": cls.expiring_editor.xid, "text": "that",
            "undoOriginal": "this"}) == {"ok": True}
        cls.expiring_pasted_at = time.monotonic()

        super().setUpClass()
        cls.editor = Editor("document", "The quick brown fox")

    @classmethod
    def tearDownClass(cls):
        for closing in (cls.editor, cls.expiring_editor):
            closing.close()
        super().tearDownClass()
        cls.expiring.stop()

    def setUp(self):
        require_display(self)
        self.editor.activate()

    def set_document(self, text):
        self.editor.set_document(text, self.kestro)

    def capture(self, select_all=False):
        return self.kestro.invoke("capture_selected_text_from_app", {"selectAllIfEmpty": select_all})

    def test_capture_of_a_selection(self):
        self.set_document("The quick brown fox")
        self.editor.select_last_words(2)
        self.assertEqual(self.capture(), {"ok": {"text": "brown fox", "selectedAll": False}})
        self.assertIn("[Kestro Backend] Captured selection on attempt 1 (9 chars)", self.kestro.stdout())

    def test_a_blank_selection_is_no_selection(self):
        self.set_document("a \t  b")
        self.editor.keys("Home", "Right", "shift+Right", "shift+Right", "shift+Right", "shift+Right")
        self.assertEqual(self.capture(), {"error": NO_SELECTION})

    def test_nothing_selected_selects_the_whole_field_and_leaves_the_caret_at_its_end(self):
        self.set_document("  whole field\nsecond line ")
        self.assertEqual(self.capture(select_all=True),
                         {"ok": {"text": "whole field\nsecond line", "selectedAll": True,
                                 "leading": "  ", "trailing": " "}})
        self.assertIn("[Kestro Backend] Nothing selected: selecting the whole field",
                      self.kestro.stdout())
        self.editor.type("!")  # nothing is selected any more: this types at the end
        self.assertEqual(self.editor.text(), "  whole field\nsecond line !")

    def test_paste_over_a_selection_then_undo_restores_it(self):
        self.set_document("The quick brown fox")
        self.editor.select_last_words(2)
        pasted = self.kestro.invoke("write_and_paste_to_app", {
            "targetHwnd": self.editor.xid, "text": "red panda ünïcode", "pasteCombo": "auto",
            "undoOriginal": "brown fox"})
        self.assertEqual(pasted, {"ok": True})
        self.assertEqual(self.editor.text(), "The quick red panda ünïcode")

        self.editor.keys("ctrl+End")
        undone = self.kestro.invoke("undo_last_replace", {"expiryMinutes": 5})
        self.assertEqual(undone, {"ok": {"status": "undone", "reason": None, "mode": "translate"}})
        self.assertEqual(self.editor.text(), "The quick brown fox")

    def test_undo_reselects_scripts_whose_characters_this_editor_steps_through_in_parts(self):
        # GTK stops the caret inside a Devanagari conjunct and before a Thai sara am.
        for inserted in ("नमस्ते दुनिया", "กำลัง ทำงาน"):
            with self.subTest(inserted=inserted):
                self.set_document("Start: fox")
                self.editor.select_last_words(1)
                pasted = self.kestro.invoke("write_and_paste_to_app", {
                    "targetHwnd": self.editor.xid, "text": inserted, "pasteCombo": "auto",
                    "undoOriginal": "fox"})
                self.assertEqual(pasted, {"ok": True})
                self.assertEqual(self.editor.text(), "Start: " + inserted)
                undone = self.kestro.invoke("undo_last_replace", {"expiryMinutes": 5})
                self.assertEqual(undone["ok"]["status"], "undone", self.kestro.stdout()[-600:])
                self.assertEqual(self.editor.text(), "Start: fox")
        self.assertIn("[Kestro Undo] Restored 9 chars on window", self.kestro.stdout())
        self.assertEqual(self.kestro.invoke("undo_last_replace", {}),
                         {"ok": {"status": "empty", "reason": None, "mode": None}})

    def test_undo_reselects_characters_of_several_code_points(self):
        # The caret walks over an accent of its own, an emoji with a skin tone and a family
        # joined by zero-width joiners as one character each, not one per code point.
        inserted = "cafe\u0301 \U0001F44D\U0001F3FD \U0001F469\u200D\U0001F469\u200D\U0001F467 \u65E5\u672C"
        self.set_document("Intro: ")
        self.editor.keys("ctrl+End")
        self.kestro.invoke("write_and_paste_to_app", {
            "targetHwnd": self.editor.xid, "text": inserted, "undoOriginal": "kopi"})
        self.assertEqual(self.editor.text(), "Intro: " + inserted)
        self.editor.keys("ctrl+End")
        self.assertEqual(self.kestro.invoke("undo_last_replace", {}),
                         {"ok": {"status": "undone", "reason": None, "mode": "translate"}})
        self.assertEqual(self.editor.text(), "Intro: kopi")

    def test_undo_in_a_right_to_left_paragraph(self):
        # In an Arabic paragraph GTK's Left walks toward the end of the text: from the caret after
        # the pasted word it selected nothing, and undo called the document changed.
        self.set_document("مرحبا يا ")
        self.editor.keys("ctrl+End")
        self.assertEqual(self.kestro.invoke("write_and_paste_to_app", {
            "targetHwnd": self.editor.xid, "text": "صديقي", "undoOriginal": "friend"}), {"ok": True})
        self.assertEqual(self.kestro.invoke("undo_last_replace", {}),
                         {"ok": {"status": "undone", "reason": None, "mode": "translate"}})
        self.assertEqual(self.editor.text(), "مرحبا يا friend")

    def test_undo_of_a_long_paragraph_waits_for_the_editor_to_keep_up(self):
        # A text view takes milliseconds per Shift+Left on a long line: 400 of them outlast the
        # copy-back's polling unless the keys are known to be handled first.
        paragraph = ("Der schnelle braune Fuchs springt über den faulen Hund. " * 8)[:400]
        self.set_document("Intro: ")
        self.editor.keys("ctrl+End")
        self.kestro.invoke("write_and_paste_to_app", {
            "targetHwnd": self.editor.xid, "text": paragraph, "undoOriginal": "kurz"})
        self.assertEqual(self.kestro.invoke("undo_last_replace", {}),
                         {"ok": {"status": "undone", "reason": None, "mode": "translate"}})
        self.assertEqual(self.editor.text(), "Intro: kurz")

    def test_a_modifier_held_on_another_key_is_let_go_before_undo_selects(self):
        # Users move Control to Caps Lock or swap Alt with the Windows key; still holding that
        # key when the undo selects, the selection would become a word-wise or menu one.
        moved = (("ctrl:nocaps", 66), ("altwin:swap_alt_win", 133))
        try:
            for option, held_key in moved:
                with self.subTest(option=option):
                    subprocess.run(["setxkbmap", "us", "-option", "", "-option", option],
                                   check=True)
                    self.set_document("The quick brown fox")
                    self.editor.select_last_words(2)
                    self.assertEqual(self.kestro.invoke("write_and_paste_to_app", {
                        "targetHwnd": self.editor.xid, "text": "red panda",
                        "undoOriginal": "brown fox"}), {"ok": True})
                    self.editor.keys("ctrl+End")
                    xdotool("keydown", held_key)
                    try:
                        undone = self.kestro.invoke("undo_last_replace", {"expiryMinutes": 5})
                        self.assertNotIn(held_key, keys_down())
                    finally:
                        xdotool("keyup", held_key)
                    self.assertEqual(undone["ok"]["status"], "undone")
                    self.assertEqual(self.editor.text(), "The quick brown fox")
        finally:
            subprocess.run(["setxkbmap", "us", "-option", ""], check=True)

    def test_undo_after_the_user_typed_leaves_the_document_alone(self):
        self.set_document("Hallo Welt")
        self.editor.select_last_words(1)
        self.kestro.invoke("write_and_paste_to_app", {
            "targetHwnd": self.editor.xid, "text": "World", "undoOriginal": "Welt",
            "undoMode": "refine"})
        self.editor.type("!!")
        undone = self.kestro.invoke("undo_last_replace", {})
        self.assertEqual(undone, {"ok": {"status": "clipboard", "reason": "changed", "mode": "refine"}})
        self.assertEqual(clipboard(), "Welt")
        self.assertEqual(self.editor.text(), "Hallo World!!")

    def test_the_pasted_text_is_marked_for_clipboard_managers(self):
        self.assertEqual(self.kestro.invoke("write_clipboard_text", {"text": "sk-secret"}), {"ok": None})
        targets = clipboard(target="TARGETS").split()
        for target in ("UTF8_STRING", "text/plain;charset=utf-8", "STRING",
                       "x-kde-passwordManagerHint"):
            self.assertIn(target, targets)
        self.assertEqual(clipboard(target="x-kde-passwordManagerHint"), "secret")
        self.assertEqual(clipboard(target="STRING"), "sk-secret")

    def test_large_texts_travel_in_pieces_both_ways(self):
        big = ("zwölf Boxkämpfer jagen Viktor quer über den großen Sylter Deich. " * 5000)[:300000]
        self.assertEqual(self.kestro.invoke("write_clipboard_text", {"text": big}), {"ok": None})
        self.assertEqual(clipboard(), big)  # read by xclip through INCR

        self.set_document(big)
        self.editor.keys("ctrl+a")
        captured = self.capture()  # GTK answers a text this large with INCR as well
        self.assertEqual(captured["ok"]["text"], big.strip())
        self.editor.keys("ctrl+End")

    def test_a_closed_window_is_never_pasted_into_and_its_undo_hands_the_text_back(self):
        other = Editor("closing", "draft text")
        try:
            other.activate()
            other.select_last_words(1)
            self.kestro.invoke("write_and_paste_to_app", {
                "targetHwnd": other.xid, "text": "Entwurf", "undoOriginal": "text"})
        finally:
            other.close()
        self.assertFalse(window_exists(other.xid))
        self.editor.activate()
        self.assertEqual(self.kestro.invoke("undo_last_replace", {}),
                         {"ok": {"status": "clipboard", "reason": "window-closed", "mode": "translate"}})
        self.assertEqual(clipboard(), "text")

        before = self.editor.text()
        failed = self.kestro.invoke("write_and_paste_to_app", {"targetHwnd": other.xid, "text": "oops"})
        self.assertIn("no longer exists", failed["error"])
        self.assertEqual(self.editor.text(), before, "nothing typed into the window in front")

    def test_an_open_menu_gets_no_keys_and_copy_paste_and_undo_say_so(self):
        # The user opened the editor's menu while the request ran: the menu holds the keyboard,
        # and Ctrl+V or Shift+Left sent now would go to it while the run called the text replaced.
        self.set_document("The quick brown fox")
        self.editor.select_last_words(1)
        self.kestro.invoke("write_and_paste_to_app", {
            "targetHwnd": self.editor.xid, "text": "cat", "undoOriginal": "fox"})
        self.editor.select_last_words(1)
        xdotool("key", "F10")
        try:
            wait_for(keyboard_grabbed, what="the editor's menu to open")
            captured = self.capture()
            self.assertIn("holds the keyboard focus", captured.get("error", ""))
            pasted = self.kestro.invoke("write_and_paste_to_app", {
                "targetHwnd": self.editor.xid, "text": "dog", "undoOriginal": "cat"})
            self.assertIn("holds the keyboard focus", pasted.get("error", ""))
            self.assertEqual(clipboard(), "dog")
            self.assertEqual(self.kestro.invoke("undo_last_replace", {}),
                             {"ok": {"status": "clipboard", "reason": "changed", "mode": "translate"}})
            self.assertEqual(clipboard(), "fox")
        finally:
            for _ in range(3):
                if not keyboard_grabbed():
                    break
                xdotool("key", "Escape")
                time.sleep(0.3)
        self.assertEqual(self.editor.text(), "The quick brown cat")

    def test_a_dialog_opened_over_the_target_gets_no_paste(self):
        # The user opened Save As while the request ran. The window manager keeps the modal
        # dialog in front, and the editor sends every key to it: the text must not land in the
        # dialog's file name.
        self.set_document("The quick brown fox")
        self.editor.select_last_words(1)
        xdotool("key", "ctrl+shift+s")
        dialog = wait_for(lambda: (lambda a: a if a != self.editor.xid else None)(active_window()),
                          timeout=15, what="the Save As dialog")
        try:
            pasted = self.kestro.invoke("write_and_paste_to_app", {
                "targetHwnd": self.editor.xid, "text": "cat", "undoOriginal": "fox"})
            self.assertEqual(pasted, {"error": f"The target window {self.editor.xid} could "
                                               "not be brought to the front; the text is on the "
                                               "clipboard."})
            self.assertEqual(active_window(), dialog)
            self.assertEqual(clipboard(), "cat")
        finally:
            xdotool("key", "Escape")
            wait_for(lambda: active_window() == self.editor.xid, what="the dialog closed")
        self.assertEqual(self.editor.text(), "The quick brown fox")

    def test_zz_undo_of_a_replacement_older_than_its_limit_expires(self):
        time.sleep(max(0.0, self.expiring_pasted_at + 61 - time.monotonic()))
        self.assertEqual(self.expiring.invoke("undo_last_replace", {"expiryMinutes": 0}),
                         {"ok": {"status": "expired", "reason": None, "mode": "translate"}})
        self.assertEqual(clipboard(), "this")
        self.expiring_editor.activate()
        self.assertEqual(self.expiring_editor.text(), "keep that")


if __name__ == "__main__":
    unittest.main()
