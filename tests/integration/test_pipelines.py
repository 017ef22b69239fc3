"""The whole loop in the real program: a selection in a real editor or terminal, a hotkey, the
local test server as the provider, and the result pasted back (or the document left alone with
the reason in the activity log and the pill's failure status)."""

import json
import subprocess
import time
import unittest

from desktop_programs import Editor, LXTerminal, XTerm, clipboard, xdotool
from harness import Kestro, TestProvider, active_window, require_display, wait_for
from pipeline_driver import PipelineDriver, PipelineTestCase

NO_TEXT = "No text selected — highlight text first, then press the hotkey."
OWN_WINDOW = ("Target window is Kestro itself — switch to the app with your selected text first. "
              "Nothing was copied or pasted.")
PROTECT = "Aborting replace operation to protect source text. Please check provider/model/API key."


def ending(pill):
    """The pill's final event: its name, and its label for notices."""
    name, payload = [event for event in pill if event[0] != "overlay-start"][-1]
    return (name, payload) if name == "overlay-notice" else (name,)


class EditorPipelineTest(PipelineTestCase):
    editor_name = "pipeline"
    editor_text = "The quick brown fox"

    def setUp(self):
        require_display(self)
        self.driver.use_provider(self.provider.base("fast"))
        self.editor.activate()

    def set_document(self, text):
        # Typed rather than pasted: the test's own set-up must not depend on the clipboard.
        self.editor.set_document(text)

    def test_translate_replaces_the_selection_and_undo_restores_it(self):
        self.set_document("Kami makan nasi goreng")
        self.editor.select_last_words(2)
        lines, pill = self.driver.press("ctrl+alt+1")
        self.assertEqual(lines[0], "Hotkey PRESSED: Translate & Replace")
        self.assertEqual(lines[1], "Starting TRANSLATE & REPLACE pipeline...")
        self.assertIn('Read captured text = "nasi goreng"', lines)
        self.assertEqual(lines[-1], "Replaced (TRANSLATE): 'nasi goreng' -> '[test reply] nasi goreng'")
        self.assertEqual(pill[0], ["overlay-start", "translate"])
        self.assertEqual(ending(pill), ("overlay-done",))
        self.assertEqual(self.editor.text(), "Kami makan [test reply] nasi goreng")

        lines, pill = self.driver.press("ctrl+alt+z")
        self.assertEqual(lines, ["Hotkey PRESSED: Undo Replace", "Undo: original text restored"])
        self.assertEqual(ending(pill), ("overlay-notice", "Undone"))
        self.assertEqual(self.editor.text(), "Kami makan nasi goreng")

    def test_a_hotkey_held_past_the_start_does_not_type_over_the_selection(self):
        # Kestro lets go of Ctrl and Alt before it copies; the user's 1 still held then repeats
        # without them. A short repeat delay, as many users set it, has it repeat before the copy.
        self.set_document("Kami makan nasi goreng")
        self.editor.select_last_words(2)
        mark = self.driver.mark()
        subprocess.run(["xset", "r", "rate", "200", "50"], check=True)
        try:
            for key in ("Control_L", "Alt_L", "1"):
                xdotool("keydown", key)
            time.sleep(1.5)
        finally:
            for key in ("1", "Alt_L", "Control_L"):
                xdotool("keyup", key)
            subprocess.run(["xset", "r", "rate"], check=True)
        wait_for(lambda: any(line.startswith("Replaced") or "No text" in line
                             for line in self.driver.lines_since(mark)), what="the run to end")
        lines = self.driver.lines_since(mark)
        self.assertEqual(lines.count("Hotkey PRESSED: Translate & Replace"), 1)
        self.assertEqual(lines[-1], "Replaced (TRANSLATE): 'nasi goreng' -> '[test reply] nasi goreng'")
        self.assertEqual(self.editor.text(), "Kami makan [test reply] nasi goreng")

    def test_a_line_selected_with_its_line_break_keeps_it(self):
        # Shift+Down selects the line with its line break; the result goes back over both, so the
        # line break must be put back after it, and the undo restores it too.
        self.set_document("satu")  # xdotool types no line breaks: they are keys of their own
        for line in ("dua", "tiga"):
            self.editor.keys("Return")
            self.editor.type(line)
        self.editor.keys("ctrl+Home", "Down", "Home", "shift+Down")
        self.driver.press("ctrl+alt+1")
        lines, pill = self.driver.press("ctrl+alt+z")
        self.assertEqual(ending(pill), ("overlay-notice", "Undone"), lines)
        self.assertEqual(self.editor.text(), "satu\ndua\ntiga")

        self.editor.keys("ctrl+Home", "Down", "Home", "shift+Down")
        self.driver.press("ctrl+alt+1")
        self.assertEqual(self.editor.text(), "satu\n[test reply] dua\ntiga")

    def test_refine_replaces_the_selection(self):
        self.set_document("teh quick fox")
        self.editor.select_last_words(3)
        lines, pill = self.driver.press("ctrl+alt+3")
        self.assertEqual(lines[1], "Starting TRANSLATE & REPLACE pipeline...")
        self.assertEqual(lines[-1], "Replaced (REFINE): 'teh quick fox' -> '[test reply] teh quick fox'")
        self.assertEqual(pill[0], ["overlay-start", "refine"])
        self.assertEqual(self.editor.text(), "[test reply] teh quick fox")

    def test_two_presses_together_start_one_run(self):
        self.set_document("satu dua")
        self.editor.select_last_words(1)
        before = self.driver.mark()
        subprocess.run(["xdotool", "key", "ctrl+alt+1", "ctrl+alt+1"], check=True)
        wait_for(lambda: any(line.startswith("Replaced (") for line in self.driver.lines_since(before)),
                 timeout=30, what="the run to end")
        wait_for(lambda: self.driver.busy() == "no", what="the page to be idle")
        time.sleep(1.0)  # a second run, had one started, would have logged by now
        lines = self.driver.lines_since(before)
        self.assertEqual(lines.count("Hotkey PRESSED: Translate & Replace"), 2)
        self.assertEqual(lines.count("Starting TRANSLATE & REPLACE pipeline..."), 1)
        self.assertEqual(self.editor.text(), "satu [test reply] dua")

    def test_undo_during_a_run_is_refused(self):
        self.driver.use_provider(self.provider.base("slow"))
        self.set_document("tunggu sebentar")
        self.editor.select_last_words(1)
        before = self.driver.mark()
        self.driver.press("ctrl+alt+1", wait_end=False)
        wait_for(lambda: any(line.startswith("Step 4: Requesting") for line in self.driver.lines_since(before)),
                 timeout=20, what="the request to be under way")
        self.driver.press("ctrl+alt+z", wait_end=False)
        wait_for(lambda: "Undo ignored — a replace is still running" in self.driver.lines_since(before),
                 what="the undo to be refused")
        wait_for(lambda: any(line.startswith("Replaced (") for line in self.driver.lines_since(before)),
                 timeout=30, what="the run to end")
        wait_for(lambda: self.driver.busy() == "no", what="the page to be idle")
        lines = self.driver.lines_since(before)
        self.assertFalse(any(line.startswith("Undo:") for line in lines), lines)
        self.assertEqual(self.editor.text(), "tunggu [test reply] sebentar")


class PopupMainSideTest(PipelineTestCase):
    """The main page's side of the review popup: a popup run streams into the review window,
    and what the review page sends back (here sent from that window as its page would) is
    inserted into the editor or restyled."""

    provider_mode = None
    editor_name = "popup"
    editor_text = "Selamat pagi"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        for event in ("review-stream", "review-stream-end", "review-restyle-failed"):
            cls.kestro.listen(event, window="review")

    def setUp(self):
        require_display(self)
        self.driver.use_provider(self.provider.base("fast"))
        self.editor.activate()

    def review_emit(self, event, payload):
        self.kestro.eval(f"await window.__KESTRO_BRIDGE__.emit({json.dumps(event)}, "
                         f"{json.dumps(payload)}); return true;", window="review")

    def test_a_popup_run_streams_into_the_review_and_insert_pastes_it(self):
        self.editor.select_last_words(1)
        ends = len(self.kestro.received("review-stream-end", window="review"))
        lines, pill = self.driver.press("ctrl+alt+2")
        self.assertEqual(lines[1], "Starting POPUP REVIEW pipeline...")
        self.assertEqual(lines[-1], "Popup Review ready — Enter to insert, E to edit, Esc to dismiss.")
        self.assertEqual([event[0] for event in pill], ["overlay-start", "overlay-stop", "overlay-done"])
        end = self.kestro.wait_received("review-stream-end", ends + 1, window="review")[-1]
        self.assertEqual(end["text"], "[test reply] pagi")
        self.assertEqual(self.kestro.received("review-stream", window="review")[-1], "[test reply] pagi")
        self.editor.activate()
        self.assertEqual(self.editor.text(), "Selamat pagi")  # a popup run pastes nothing

        # Enter in the review page: it closes the popup with the focus back, then asks to insert.
        self.editor.select_last_words(1)
        self.kestro.invoke("close_review_window", {"restoreHwnd": self.editor.xid}, window="review")
        mark = self.driver.mark()
        self.review_emit("review-action", {"action": "insert", "text": end["text"],
                                           "targetHwnd": self.editor.xid, "source": "pagi",
                                           "mode": "translate"})
        wait_for(lambda: "Inserted from Popup Review: '[test reply] pagi'" in self.driver.lines_since(mark),
                 timeout=20, what="the insert")
        self.assertEqual(self.editor.text(), "Selamat [test reply] pagi")

    def test_a_stream_that_breaks_off_with_an_error_event_shows_the_whole_answer(self):
        # The provider streams the first words and then an error event: the review gets the
        # answer of one plain request, not the words before the error as if they were all.
        self.driver.use_provider(self.provider.base("stream-error"))
        self.editor.activate()
        self.editor.select_last_words(1)
        ends = len(self.kestro.received("review-stream-end", window="review"))
        lines, _pill = self.driver.press("ctrl+alt+2")
        self.assertIn('Step 4: AI Translation Result = "[test reply] pagi"', lines)
        end = self.kestro.wait_received("review-stream-end", ends + 1, window="review")[-1]
        self.assertEqual(end["text"], "[test reply] pagi")
        chats = self.provider.requests_to("/chat/completions")
        self.assertEqual([request["stream"] for request in chats[-2:]], [True, False])
        self.kestro.invoke("close_review_window", {}, window="review")

    def test_a_restyle_streams_a_new_wording_and_a_failed_one_says_why(self):
        ends = len(self.kestro.received("review-stream-end", window="review"))
        mark = self.driver.mark()
        self.review_emit("review-restyle", {"style": "formal", "source": "pagi", "mode": "translate"})
        end = self.kestro.wait_received("review-stream-end", ends + 1, window="review", timeout=20)[-1]
        self.assertEqual(end["text"], "[test reply] pagi")
        wait_for(lambda: "Popup Review (formal): '[test reply] pagi'" in self.driver.lines_since(mark),
                 what="the restyle line")
        request = self.provider.requests_to("/chat/completions")[-1]
        self.assertTrue(request["stream"])
        self.assertIn("formal", json.dumps(request["messages"]).lower())

        self.driver.use_provider(self.provider.base("500"))
        failed = len(self.kestro.received("review-restyle-failed", window="review"))
        self.review_emit("review-restyle", {"style": "retry", "source": "pagi", "mode": "translate"})
        message = self.kestro.wait_received("review-restyle-failed", failed + 1, window="review",
                                            timeout=20)[-1]
        self.assertEqual(message, 'Provider HTTP 500: {"error": {"message": "Internal failure"}}')
        wait_for(lambda: f"Popup Review option failed: {message}" in self.driver.lines_since(mark),
                 what="the failure line")


class FailureTableTest(PipelineTestCase):
    """Each way a replace run can end early, with the document left as it was."""

    provider_mode = None
    editor_name = "failures"
    editor_text = "Selamat pagi dunia"

    def setUp(self):
        require_display(self)
        self.driver.use_provider(self.provider.base("fast"))
        self.editor.activate()
        self.editor.keys("ctrl+End")

    def run_and_expect(self, keys, last_lines, pill_ending="overlay-error"):
        lines, pill = self.driver.press(keys)
        self.assertEqual(lines[-len(last_lines):], last_lines, lines)
        self.assertEqual(ending(pill), (pill_ending,))
        self.assertFalse(any(line.startswith("Replaced (") for line in lines), lines)
        self.assertEqual(self.editor.text(), "Selamat pagi dunia")

    def test_the_main_window_in_front(self):
        main = self.kestro.windows()["main"]["xid"]
        xdotool("windowactivate", "--sync", main)
        time.sleep(0.2)
        lines, pill = self.driver.press("ctrl+alt+1")
        self.assertEqual(lines[-1], OWN_WINDOW)
        self.assertEqual(ending(pill), ("overlay-error",))
        self.assertFalse(any(line.startswith("Step 2") for line in lines), lines)
        self.editor.activate()
        self.assertEqual(self.editor.text(), "Selamat pagi dunia")

    def test_nothing_selected(self):
        self.run_and_expect("ctrl+alt+1", [NO_TEXT])

    def test_a_service_without_a_key(self):
        self.driver.use_service("openai")
        self.editor.activate()
        self.editor.select_last_words(1)
        self.run_and_expect("ctrl+alt+1", ["No API Key set for 'OPENAI'. Set API key in Settings!"])

    def test_a_provider_error(self):
        for status, text in (("401", "Invalid API key"), ("429", "Rate limit reached"),
                             ("500", "Internal failure")):
            with self.subTest(status=status):
                self.driver.use_provider(self.provider.base(status))
                self.editor.activate()
                self.editor.select_last_words(1)
                lines, pill = self.driver.press("ctrl+alt+1")
                self.assertEqual(lines[-2:], [
                    f'LLM Translation Error: Provider HTTP {status}: {{"error": {{"message": "{text}"}}}}',
                    PROTECT])
                self.assertEqual(ending(pill), ("overlay-error",))
                self.assertEqual(self.editor.text(), "Selamat pagi dunia")

    def test_an_empty_answer(self):
        self.driver.use_provider(self.provider.base("empty"))
        self.editor.activate()
        self.editor.select_last_words(1)
        self.run_and_expect("ctrl+alt+1", [
            "LLM Translation Error: LLM provider returned empty completion response.", PROTECT])

    def test_an_answer_cut_at_the_output_limit(self):
        # A local model server stops at its output limit and says so; the start of a translation
        # pasted over the selection would lose the rest of the user's text.
        self.driver.use_provider(self.provider.base("length"))
        self.editor.activate()
        self.editor.select_last_words(2)
        self.run_and_expect("ctrl+alt+1", [
            "LLM Translation Error: LLM provider cut the answer short at the model's output limit "
            '(finish_reason "length").', PROTECT])

    def test_a_popup_dismissed_while_streaming_is_cancelled(self):
        self.driver.use_provider(self.provider.base("endless"))
        self.editor.activate()
        self.editor.select_last_words(1)
        mark = self.driver.mark()
        pill_before = len(self.driver.pill())
        self.kestro.listen("review-stream", window="review")
        self.driver.press("ctrl+alt+2", wait_end=False)
        self.kestro.wait_received("review-stream", 2, window="review", timeout=20)
        # The user presses Esc in the popup: the page closes it, handing the focus back to the
        # editor, and sends the dismissal.
        popup = self.kestro.windows()["review"]["xid"]
        wait_for(lambda: active_window() == popup, what="the popup focused")
        xdotool("key", "Escape")
        wait_for(lambda: active_window() == self.editor.xid, what="the focus back at the editor")
        wait_for(lambda: "Cancelled before the result arrived" in self.driver.lines_since(mark),
                 timeout=20, what="the run to be cancelled")
        wait_for(lambda: self.driver.busy() == "no", what="the page to be idle")
        pill = self.driver.pill()[pill_before:]
        # Hidden with "abort" at the first piece, and with "abort" again at the end.
        self.assertEqual([event[0] for event in pill], ["overlay-start", "overlay-stop", "overlay-stop"])
        wait_for(lambda: self.provider.requests_to("/chat/completions")[-1].get("client_left"),
                 what="the provider to see the connection closed")
        self.assertEqual(self.editor.text(), "Selamat pagi dunia")

    def test_the_target_closes_before_the_paste(self):
        other = Editor("closing", "tutup jendela ini")
        self.driver.use_provider(self.provider.base("slow"))
        try:
            other.activate()
            other.select_last_words(1)
            before = self.driver.mark()
            pill_before = len(self.driver.pill())
            self.driver.press("ctrl+alt+1", wait_end=False)
            try:
                wait_for(lambda: any(l.startswith("Step 4: Requesting")
                                     for l in self.driver.lines_since(before)),
                         timeout=20, what="the request to be under way")
            except AssertionError:
                self.fail(f"no request under way: {self.driver.lines_since(before)}\n"
                          f"{self.kestro.stdout()[-3000:]}")
        finally:
            other.close()
        wait_for(lambda: self.driver.busy() == "no" and len(self.driver.endings()) > 0 and
                 any(l.startswith("Paste failed") for l in self.driver.lines_since(before)),
                 timeout=30, what="the run to end")
        lines = self.driver.lines_since(before)
        self.assertEqual(lines[-1], f"Paste failed: The target window {other.xid} no longer "
                                    "exists; the text is on the clipboard.")
        self.assertFalse(any(l.startswith("Replaced (") for l in lines), lines)
        self.assertEqual(ending(self.driver.pill()[pill_before:]), ("overlay-error",))
        self.assertEqual(clipboard(), "[test reply] ini")
        self.assertEqual(self.editor.text(), "Selamat pagi dunia")


class WholeFieldTest(unittest.TestCase):
    """With "select all when nothing is selected" stored, a run without a selection takes the
    whole field, or refuses a field over the capture's limit with the back end's words."""

    # Its own start, twice: the flag is read from the settings the page loads when it starts, so
    # a first run stores it and the Kestro under test starts again on that run's data.
    @classmethod
    def setUpClass(cls):
        cls.provider = TestProvider()
        cls.addClassCleanup(cls.provider.stop)
        first = Kestro()
        cls.addClassCleanup(first.stop)
        first.wait_loaded()
        PipelineDriver(first).use_provider(cls.provider.base("fast"))
        first.eval("const s = JSON.parse(localStorage.getItem('kestro_settings_v1'));"
                   "s.selectAllWhenEmpty = true;"
                   "localStorage.setItem('kestro_settings_v1', JSON.stringify(s)); return true;")
        first.stop(keep_home=True)
        cls.kestro = Kestro(home=first.home)
        cls.addClassCleanup(cls.kestro.stop)
        cls.kestro.wait_loaded()
        cls.driver = PipelineDriver(cls.kestro)

    def setUp(self):
        require_display(self)

    def test_nothing_selected_replaces_the_whole_field(self):
        editor = Editor("whole", "Selamat pagi semua")
        try:
            editor.activate()
            editor.keys("ctrl+End")
            lines, pill = self.driver.press("ctrl+alt+1")
            self.assertEqual(lines[-1], "Replaced (TRANSLATE): 'Selamat pagi semua' -> "
                                        "'[test reply] Selamat pagi semua'")
            self.assertEqual(editor.text(), "[test reply] Selamat pagi semua")
        finally:
            editor.close()

    def test_a_field_over_the_limit_is_refused_with_the_back_ends_words(self):
        long_text = ("kata " * 1000).strip()  # 4999 characters
        editor = Editor("long", long_text)
        try:
            editor.activate()
            editor.keys("ctrl+End")
            lines, pill = self.driver.press("ctrl+alt+1")
            self.assertEqual(lines[-1], "Nothing was selected, and the whole field is longer than "
                                        "4000 characters. Select the text to translate, then "
                                        "press the hotkey.")
            self.assertEqual(ending(pill), ("overlay-error",))
            self.assertEqual(editor.text(), long_text)
        finally:
            editor.close()


class TerminalPipelineCases:
    TERMINAL = None

    def setUp(self):
        require_display(self)
        self.terminal = self.TERMINAL()
        self.terminal.activate()

    def tearDown(self):
        self.terminal.close()

    def select_typed_line(self, text):
        """Triple-clicks the row under the printed line until the primary selection holds text."""
        for y in range(16, 48, 3):
            xdotool("mousemove", "--window", self.terminal.xid, 30, y, "click", "--repeat", 3,
                    "--delay", 80, 1)
            time.sleep(0.3)
            if (clipboard("primary") or "").strip() == text:
                return
        self.fail(f"could not select the typed line {text!r}")

    def test_the_typed_line_is_replaced_and_undo_copies_the_original(self):
        xdotool("type", "--delay", 20, "salah kata")
        self.select_typed_line("salah kata")
        lines, pill = self.driver.press("ctrl+alt+1")
        self.assertEqual(lines[-1], "Replaced (TRANSLATE): 'salah kata' -> '[test reply] salah kata'")
        self.assertEqual(ending(pill), ("overlay-done",))
        time.sleep(0.3)
        xdotool("key", "Return")
        wait_for(lambda: self.terminal.typed_lines(), what="the line typed")
        self.assertEqual(self.terminal.typed_lines(), ["[test reply] salah kata"])
        self.assertFalse(self.terminal.interrupted(), "the running program got Ctrl+C")

        lines, pill = self.driver.press("ctrl+alt+z")
        self.assertEqual(ending(pill), ("overlay-notice", "Original copied"))
        self.assertEqual(lines[-1], "Undo: left the document untouched because terminals have no "
                                    "keyboard selection — original text is on the clipboard")
        self.assertEqual(clipboard(), "salah kata")


class XTermPipelineTest(TerminalPipelineCases, PipelineTestCase):
    TERMINAL = XTerm


class LXTerminalPipelineTest(TerminalPipelineCases, PipelineTestCase):
    TERMINAL = LXTerminal


if __name__ == "__main__":
    unittest.main()
