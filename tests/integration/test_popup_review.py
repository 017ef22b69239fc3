"""The popup review from end to end: Ctrl+Alt+2 over a selection in mousepad, the local test
provider answering, the review popup beside the pointer, and what its keys and rewrite options do
to the document."""

import json
import time
import unittest

from desktop_programs import Editor, clipboard
from harness import (KestroTestCase, TestProvider, active_window, move_pointer, require_display,
                     wait_for, window_frame, xdotool)

SOURCE = "Selamat pagi dunia"
REPLY = "[test reply] " + SOURCE
DOCUMENT = "Kata pertama. " + SOURCE
DISMISSED = "Dismissed Popup Review — nothing was inserted"


class PopupReviewTest(KestroTestCase):
    @classmethod
    def setUpClass(cls):
        cls.provider = TestProvider()
        cls.addClassCleanup(cls.provider.stop)
        super().setUpClass()
        cls.windows = cls.kestro.windows()
        cls.editor = Editor("review", DOCUMENT)
        cls.kestro.listen("review-stream", window="review")

    @classmethod
    def tearDownClass(cls):
        cls.editor.close()
        super().tearDownClass()

    def setUp(self):
        require_display(self)
        self.use_provider()
        self.editor.activate()
        self.set_document(DOCUMENT)

    # -- helpers -----------------------------------------------------------------------------
    def use_provider(self, mode=None):
        """Points the stored settings at the test provider; every completion reads them when it
        starts, so a change applies to the next run or rewrite."""
        base = json.dumps(self.provider.base(mode))
        self.kestro.eval(
            "const doc = JSON.parse(localStorage.getItem('kestro_settings_v1') || '{}');"
            "doc.activeProvider = 'custom'; doc.activeCustomPresetId = null;"
            f"doc.customBaseUrls = {{ ...(doc.customBaseUrls || {{}}), custom: {base} }};"
            "localStorage.setItem('kestro_settings_v1', JSON.stringify(doc));")

    def set_document(self, text):
        self.editor.set_document(text, self.kestro)

    def review(self):
        return self.kestro.eval("""
            const q = (s) => document.querySelector(s);
            return { visible: q('.stage').dataset.visible, mode: q('.mode')?.textContent ?? null,
                     result: q('.result')?.value ?? q('.result')?.textContent ?? null,
                     marks: [...document.querySelectorAll('mark.chg')].map(m => m.textContent),
                     streaming: !!q('.pulse'), editing: !!q('textarea.editor'),
                     error: q('.opt-error')?.textContent ?? null };""", window="review")

    def wait_review(self, what, check, timeout=15.0):
        return wait_for(lambda: (lambda r: r if check(r) else None)(self.review()),
                        timeout=timeout, what=what)

    def popup_frame(self):
        return window_frame(self.windows["review"]["xid"])

    def open_review(self, pointer=(500, 400), rightwards=False):
        """Selects the source at the end of the document (by default leftwards, which leaves the
        caret before it) and presses the popup hotkey."""
        self.log_mark = self.kestro.eval(
            "return document.querySelector('#activity-log .log-row')?.dataset.id ?? null;")
        if rightwards:
            self.editor.keys("ctrl+End", *["ctrl+Left"] * 3, *["shift+ctrl+Right"] * 3)
        else:
            self.editor.select_last_words(3)
        move_pointer(*pointer)
        xdotool("key", "ctrl+alt+2")
        wait_for(lambda: self.popup_frame()[4], timeout=15, what="popup shown")
        wait_for(lambda: active_window() == self.windows["review"]["xid"], what="popup focused")

    def finished_review(self):
        return self.wait_review("the final result", lambda r: r["result"] == REPLY and
                                not r["streaming"] and r["visible"] == "true")

    def logged_since_review_opened(self):
        """The messages logged since the last open_review, newest first (the log keeps the 50
        newest): an earlier review's lines, the same text inserted among them, are not counted."""
        return self.kestro.eval(
            "const rows = [...document.querySelectorAll('#activity-log .log-row')];"
            f"const end = rows.findIndex((row) => row.dataset.id === {json.dumps(self.log_mark)});"
            "return (end < 0 ? rows : rows.slice(0, end))"
            ".map((row) => row.querySelector('.log-message').textContent);")

    def wait_inserted(self, text):
        """Waits for the main page to report this review's paste done, then reads the document
        once: reading it sends keys of its own, which must not meet the paste."""
        line = f"Inserted from Popup Review: '{text}'"
        wait_for(lambda: line in self.logged_since_review_opened(), timeout=15,
                 what="insert logged")
        self.assertEqual(self.editor.text(), "Kata pertama. " + text)

    def wait_closed(self):
        try:
            wait_for(lambda: not self.popup_frame()[4], what="popup hidden")
            wait_for(lambda: active_window() == self.editor.xid, what="focus back at the editor")
        except AssertionError as timeout:
            raise AssertionError(f"{timeout}\n{self.explain()}") from None

    def explain(self):
        """What a failed wait reports: the popup's page, the windows and Kestro's last lines."""
        return (f"review page: {self.review()}\npopup frame: {self.popup_frame()}\n"
                f"active window: {active_window()} (popup {self.windows['review']['xid']}, "
                f"editor {self.editor.xid})\n{self.kestro.last_lines()}")

    # -- tests -------------------------------------------------------------------------------
    def test_the_popup_streams_beside_the_pointer_marks_the_changes_and_enter_inserts(self):
        streamed_before = len(self.kestro.received("review-stream", window="review"))
        self.open_review(pointer=(500, 400))
        x, y, width, _, _ = self.popup_frame()
        self.assertEqual((x, y, width), (516, 416, 420))
        done = self.finished_review()
        self.assertEqual(done["marks"], ["[test", "reply]"])
        streamed = self.kestro.received("review-stream", window="review")[streamed_before:]
        self.assertGreater(len(streamed), 1, "the result arrived in pieces")
        self.assertTrue(REPLY.startswith(streamed[0]) and streamed[0] != REPLY)

        xdotool("key", "Return")
        self.wait_closed()
        self.wait_inserted(REPLY)

    def test_enter_the_moment_the_stream_ends_closes_the_popup_for_good(self):
        # The page presents the finished result one frame after the stream ends; Enter within
        # that frame closes the window first, and the late presentation must not bring it back.
        self.use_provider("slow-first-token")
        self.open_review()
        self.kestro.eval("""
            const stage = document.querySelector('.stage');
            const observer = new MutationObserver(() => {
              if (stage.dataset.visible === 'true' && !document.querySelector('.pulse')) {
                observer.disconnect();
                window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }));
              }
            });
            observer.observe(stage, { subtree: true, childList: true, attributes: true });""",
                         window="review")
        self.wait_closed()
        self.wait_inserted(REPLY)
        self.assertFalse(self.popup_frame()[4], f"the popup came back\n{self.explain()}")
        self.assertEqual(active_window(), self.editor.xid)

    def drag_over_the_result(self):
        x, y, _, _, _ = self.popup_frame()
        left, top = self.kestro.eval(
            "const box = document.querySelector('.result').getBoundingClientRect();"
            "return [Math.round(box.left), Math.round(box.top)];", window="review")
        start_x, row = x + left + 4, y + top + 10
        xdotool("mousemove", start_x, row, "mousedown", "1")
        xdotool("mousemove", start_x + 80, row)
        xdotool("mousemove", start_x + 200, row, "mouseup", "1")

    def test_text_selected_in_the_popup_is_inserted_over_the_source_not_beside_it(self):
        # Selecting in the popup makes it the primary selection, and mousepad drops its own
        # selection then; the insert found the caret alone and pasted beside the source.
        def in_the_editor():
            xdotool("key", "e")
            self.wait_review("edit mode", lambda r: r["editing"])
            xdotool("key", "shift+Home")

        cases = [("dragged over the result", self.drag_over_the_result, False),
                 ("Ctrl+A in the popup", lambda: xdotool("key", "ctrl+a"), True),
                 ("Shift+Home in the editor", in_the_editor, False)]
        for name, select_in_popup, rightwards in cases:
            with self.subTest(name):
                self.set_document(DOCUMENT)
                self.open_review(rightwards=rightwards)
                self.finished_review()
                select_in_popup()
                wait_for(lambda: "reply] Selamat" in (clipboard("primary") or ""),
                         what="the popup's text selected")
                xdotool("key", "Return")
                self.wait_closed()
                self.wait_inserted(REPLY)

    def test_e_edits_and_enter_inserts_the_edited_text(self):
        self.open_review()
        self.finished_review()
        xdotool("key", "e")
        self.wait_review("edit mode", lambda r: r["editing"])
        xdotool("key", "ctrl+End")
        xdotool("type", "--delay", "20", " (edited)")
        self.wait_review("typed", lambda r: r["result"] == REPLY + " (edited)")
        xdotool("key", "Return")
        self.wait_closed()
        self.wait_inserted(REPLY + " (edited)")

    def test_escape_dismisses_and_leaves_the_document_alone(self):
        self.open_review()
        self.finished_review()
        xdotool("key", "Escape")
        self.wait_closed()
        wait_for(lambda: DISMISSED in self.logged_since_review_opened(), what="dismissal logged")
        self.assertEqual(self.editor.text(), DOCUMENT)

    def test_a_dismissal_mid_stream_cancels_the_provider_request(self):
        self.use_provider("endless")
        before = len(self.provider.requests_to("/chat/completions"))
        self.open_review()
        self.wait_review("streaming", lambda r: r["streaming"] and "piece" in (r["result"] or ""))
        xdotool("key", "Escape")
        self.wait_closed()
        request = wait_for(lambda: (lambda r: r[before] if len(r) > before and
                                    r[before].get("client_left") else None)(
            self.provider.requests_to("/chat/completions")), what="the provider request closed")
        self.assertTrue(request["stream"])
        wait_for(lambda: "Cancelled before the result arrived" in self.logged_since_review_opened(),
                 what="cancel logged")
        self.assertEqual(self.editor.text(), DOCUMENT)

    def test_each_rewrite_option_streams_a_new_wording(self):
        self.open_review()
        self.finished_review()
        labels = {"1": "Translate · Formal", "2": "Translate · Casual", "3": "Translate · Shorter",
                  "4": "Translate"}
        for key, label in labels.items():
            with self.subTest(key=key):
                chats = len(self.provider.requests_to("/chat/completions"))
                streamed = len(self.kestro.received("review-stream", window="review"))
                xdotool("key", key)
                self.wait_review("rewriting", lambda r: r["streaming"] and r["mode"].startswith(label))
                done = self.finished_review()
                self.assertEqual(done["mode"], label)
                request = self.provider.requests_to("/chat/completions")[chats]
                self.assertTrue(request["stream"])
                self.assertIn(SOURCE, json.dumps(request["messages"]), "rewrites start from the source")
                self.assertGreater(len(self.kestro.received("review-stream", window="review")),
                                   streamed + 1, "the rewrite streamed in pieces")
        xdotool("key", "Escape")
        self.wait_closed()

    def test_a_failed_rewrite_shows_the_message_and_the_previous_text(self):
        self.open_review()
        self.finished_review()
        self.use_provider("429")
        xdotool("key", "2")
        failed = self.wait_review("the failure", lambda r: r["error"] and not r["streaming"])
        self.assertIn("429", failed["error"])
        self.assertEqual((failed["result"], failed["mode"]), (REPLY, "Translate"))
        wait_for(lambda: any(line.startswith("Popup Review option failed: ")
                             for line in self.logged_since_review_opened()),
                 what="failure logged")
        xdotool("key", "Escape")
        self.wait_closed()
        self.assertEqual(self.editor.text(), DOCUMENT)


if __name__ == "__main__":
    unittest.main()
