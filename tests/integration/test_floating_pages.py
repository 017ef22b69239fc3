"""The status pill and the review popup as the user sees them: their pages in the real windows,
driven by the back end's commands and by the main page's events, in the light and the dark theme.
Each state is also photographed from the real window into the test artefacts (screenshots/)."""

import json
import os
import time

from harness import (KestroTestCase, OtherProgram, active_window, move_pointer, wait_for,
                     window_frame, xdotool)
from screenshots import artefacts_dir, capture_window, pixel

THEMES = ("light", "dark")
SHOTS = artefacts_dir("screenshots")

SOURCE = "I has a apple and the dog are happy today."
RESULT = "I have an apple and the dog is happy today."


class FloatingPagesTest(KestroTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.target = OtherProgram("kestro-it-target", geometry="600x400+1200+100")
        cls.windows = cls.kestro.windows()
        for event in ("review-action", "review-restyle"):
            cls.kestro.listen(event)

    @classmethod
    def tearDownClass(cls):
        cls.target.close()
        super().tearDownClass()

    # -- helpers -----------------------------------------------------------------------------
    def set_theme(self, theme):
        """Changes the stored theme from the main page, as its theme switch does; the floating
        pages follow without reloading."""
        self.kestro.eval(f"localStorage.setItem('kestro_theme', {json.dumps(theme)});")
        for label in ("overlay", "review"):
            wait_for(lambda: self.kestro.eval("return document.documentElement.dataset.theme",
                                              window=label) == theme, what=f"{label} in {theme}")

    def query(self, window, script):
        return self.kestro.eval(script, window=window)

    def text_of(self, window, selector):
        return self.query(window, f"return document.querySelector({json.dumps(selector)})"
                                  "?.textContent ?? null")

    def emit(self, event, payload):
        """Sends an event from the main page, as the main page's controller does."""
        self.kestro.eval(f"await window.__KESTRO_BRIDGE__.emit({json.dumps(event)}, "
                         f"{json.dumps(payload)});")

    def click_review_button(self, selector):
        """Clicks the popup's button with the real pointer, at the button's middle."""
        x, y, _, _, _ = self.review_frame()
        box = self.query("review", f"const b = document.querySelector({json.dumps(selector)})"
                                   ".getBoundingClientRect();"
                                   "return [b.left + b.width / 2, b.top + b.height / 2];")
        move_pointer(x + int(box[0]), y + int(box[1]))
        xdotool("click", "1")

    def settle_animations(self, window):
        """Waits until the page's transitions and one-off animations (entrances, the changed
        words' underline) have ended, so that a picture shows the state itself."""
        wait_for(lambda: self.query(window, "return document.getAnimations().filter(a =>"
                                    " a.playState === 'running'"
                                    " && a.effect?.getTiming().iterations !== Infinity).length")
                 == 0, what=f"{window} animations over")
        time.sleep(0.05)

    def shoot(self, label, name, clear_points=()):
        """Photographs a window; the corners and clear_points lie outside the drawn shape and
        must be fully transparent: no opaque frame, nothing left over from an earlier drawing."""
        path = os.path.join(SHOTS, f"{name}.png")
        width, height, alpha = capture_window(self.windows[label]["xid"], path)
        self.assertTrue(alpha, "the floating windows are transparent around their shapes")
        for x, y in ((0, 0), (width - 1, 0), *clear_points):
            self.assertEqual(pixel(path, x, y)[3], 0, f"{name}: pixel {x},{y} is not clear")
        return path

    # -- the status pill ---------------------------------------------------------------------
    def hold_fade_outs(self, hold):
        """Keeps an outcome on the pill long enough to photograph it: the page's fade-out delay
        is a one-shot timer, which this swallows while held."""
        self.query("overlay", "if (!window.__setTimeout) window.__setTimeout = window.setTimeout;"
                              f"window.__holdFades = {json.dumps(hold)};"
                              "window.setTimeout = (fn, ms, ...rest) => window.__holdFades && ms >= 100"
                              " ? 0 : window.__setTimeout(fn, ms, ...rest);")

    def pill(self):
        return self.query("overlay", """
            const stage = document.querySelector('.stage'), pill = document.querySelector('.pill');
            const label = document.querySelector('.label');
            return { visible: stage.dataset.visible, tone: pill.dataset.tone,
                     terminal: pill.dataset.terminal, label: label.textContent,
                     time: document.querySelector('.time').textContent,
                     left: pill.offsetLeft, right: pill.offsetLeft + pill.offsetWidth,
                     width: innerWidth,
                     cut: label.scrollWidth > label.clientWidth };""")

    def wait_pill(self, label, tone):
        return wait_for(lambda: (lambda p: p if p["label"] == label and p["tone"] == tone
                                 and p["visible"] == "true" else None)(self.pill()),
                        what=f"pill reading {label}")

    def test_the_pill_in_every_phase(self):
        xid = self.windows["overlay"]["xid"]
        working = [("translate", "reading", "Reading"), ("translate", "translate", "Translating"),
                   ("refine", "refine", "Refining"), ("voice", None, "Transcribing"),
                   ("translate", "pasting", "Pasting"), ("undo", None, "Undoing")]
        endings = [("overlay-done", "", "Done", "done"), ("overlay-error", "", "Failed", "error"),
                   ("overlay-notice", "Original copied", "Original copied", "notice")]
        for theme in THEMES:
            self.set_theme(theme)
            for mode, phase, label in working:
                with self.subTest(theme=theme, label=label):
                    self.kestro.invoke("show_overlay_window", {"mode": mode})
                    wait_for(lambda: window_frame(xid)[4], what="overlay shown")
                    if phase and phase != "reading":
                        self.kestro.invoke("update_overlay_phase", {"phase": phase})
                    shown = self.wait_pill(label, "brand")
                    self.assertEqual(shown["terminal"], "false")
                    self.settle_animations("overlay")
                    self.shoot("overlay", f"pill-{label.lower()}-{theme}")
            self.hold_fade_outs(True)
            try:
                for event, payload, label, tone in endings:
                    with self.subTest(theme=theme, label=label):
                        self.kestro.invoke("show_overlay_window", {"mode": "translate"})
                        self.wait_pill("Reading", "brand")
                        wait_for(lambda: self.pill()["time"] != "0.0s", what="the clock running")
                        self.emit(event, payload)
                        ended = self.wait_pill(label, tone)
                        self.assertEqual(ended["terminal"], "true")
                        time.sleep(0.3)
                        self.assertEqual(self.pill()["time"], ended["time"], "the clock stops")
                        self.settle_animations("overlay")
                        self.shoot("overlay", f"pill-{tone}-{theme}")
            finally:
                self.hold_fade_outs(False)
                self.kestro.invoke("hide_overlay_window", {"status": "abort"})
                wait_for(lambda: not window_frame(xid)[4], what="overlay hidden")

    def test_the_pill_with_a_long_notice_cuts_it_and_stays_inside_its_window(self):
        xid = self.windows["overlay"]["xid"]
        self.kestro.invoke("show_overlay_window", {"mode": "undo"})
        self.kestro.invoke("hide_overlay_window", {
            "status": "notice",
            "label": "Original copied to the clipboard because the window changed meanwhile"})
        shown = wait_for(lambda: (lambda p: p if p["tone"] == "notice" else None)(self.pill()),
                         what="the notice")
        self.assertTrue(shown["cut"], "the label is cut with an ellipsis")
        self.assertGreaterEqual(shown["left"], 0)
        self.assertLessEqual(shown["right"], shown["width"])
        # The page fades before the back end hides the window, 1.5 s after the notice.
        wait_for(lambda: self.pill()["visible"] == "false", timeout=5, what="faded")
        wait_for(lambda: not window_frame(xid)[4], timeout=5, what="overlay hidden")

    # -- the review popup --------------------------------------------------------------------
    def review(self):
        return self.query("review", """
            const q = (s) => document.querySelector(s);
            return { visible: q('.stage').dataset.visible, mode: q('.mode')?.textContent ?? null,
                     result: q('.result')?.value ?? q('.result')?.textContent ?? null,
                     marks: [...document.querySelectorAll('mark.chg')].map(m => m.textContent),
                     edits: q('.edits')?.textContent ?? null, time: q('.time')?.textContent ?? null,
                     streaming: !!q('.pulse'), editing: !!q('textarea.editor'),
                     error: q('.opt-error')?.textContent ?? null,
                     active: q('.opt[data-active="true"]')?.textContent ?? null };""")

    def wait_review(self, what, check, timeout=10.0):
        return wait_for(lambda: (lambda r: r if check(r) else None)(self.review()),
                        timeout=timeout, what=what)

    def review_frame(self):
        return window_frame(self.windows["review"]["xid"])

    def focused_popup(self):
        """The popup is the active window and its page has the keyboard: the window manager's
        activation reaches the page a moment later, and a key sent in between is lost."""
        wait_for(lambda: active_window() == self.windows["review"]["xid"], what="popup focused")
        wait_for(lambda: self.kestro.eval("return document.hasFocus();", window="review"),
                 what="popup page focused")

    def test_the_popup_streams_highlights_edits_restyles_and_inserts(self):
        for theme in THEMES:
            with self.subTest(theme=theme):
                self.set_theme(theme)
                self.run_review_walk(theme)

    def run_review_walk(self, theme):
        actions_before = len(self.kestro.received("review-action"))
        restyles_before = len(self.kestro.received("review-restyle"))
        move_pointer(300, 200)
        self.kestro.invoke("show_review_window", {
            "source": SOURCE, "result": "", "mode": "translate", "targetHwnd": self.target.xid,
            "elapsedMs": 0, "streaming": True})
        # Streaming: a roomy fixed height beside the pointer, the caret and the pulse.
        self.emit("review-stream", "I have an apple and")
        self.wait_review("streaming text", lambda r: r["result"] == "I have an apple and"
                         and r["streaming"])
        wait_for(lambda: self.review_frame() == (316, 216, 420, 292, True), what="popup at 292")
        self.assertEqual(self.review()["time"], "0.0s")
        self.focused_popup()
        xdotool("key", "Return")  # refused while streaming
        self.settle_animations("review")
        self.shoot("review", f"review-streaming-{theme}")

        # Done: the final text and time, the changed words marked, the height measured.
        self.emit("review-stream-end", {"text": RESULT, "elapsedMs": 1234})
        done = self.wait_review("final text", lambda r: not r["streaming"] and r["marks"])
        self.assertEqual((done["result"], done["marks"], done["edits"], done["time"]),
                         (RESULT, ["have", "an", "is"], "3 edits", "1.2s"))
        wait_for(lambda: self.review_frame()[3] != 292, what="popup measured again")
        measured = self.query("review", "return Math.ceil(document.querySelector('.stage')"
                                        ".getBoundingClientRect().height)")
        self.assertEqual(self.review_frame()[3], max(150, min(420, measured)))
        self.settle_animations("review")
        self.shoot("review", f"review-done-{theme}")

        # Editing: the editor takes the focus; the height stays that of the last presentation.
        height = self.review_frame()[3]
        self.focused_popup()
        xdotool("key", "e")
        self.wait_review("edit mode", lambda r: r["editing"])
        wait_for(lambda: self.query("review", "return document.activeElement?.tagName") ==
                 "TEXTAREA", what="the editor focused")
        xdotool("type", "--delay", "20", " Thanks!")
        edited = RESULT + " Thanks!"
        self.wait_review("typed text", lambda r: r["result"] == edited)
        self.assertEqual(self.review_frame()[3], height)
        # The panel fits the window it kept: the actions at its foot are not cut off.
        foot = self.query("review", "return document.querySelector('.foot')"
                                    ".getBoundingClientRect().bottom")
        self.assertLessEqual(foot, height)
        self.settle_animations("review")
        self.shoot("review", f"review-editing-{theme}")

        # A rewrite goes to the main page from the source; its failure brings back the draft.
        xdotool("key", "Escape")  # leaves edit mode, keeps the edits
        self.wait_review("edit mode left", lambda r: not r["editing"] and r["visible"] == "true")
        xdotool("key", "1")
        restyle = self.kestro.wait_received("review-restyle", restyles_before + 1)[-1]
        self.assertEqual(restyle, {"style": "formal", "source": SOURCE, "mode": "translate"})
        try:
            failed = self.wait_review("a failure from the main page", lambda r: r["error"],
                                      timeout=3)
        except AssertionError:
            self.emit("review-restyle-failed", "Rate limit reached")
            failed = self.wait_review("the failure shown", lambda r: r["error"])
        self.assertEqual((failed["result"], failed["streaming"], failed["mode"]),
                         (edited, False, "Translate"))
        self.settle_animations("review")
        self.shoot("review", f"review-restyle-failed-{theme}")

        # Enter inserts: the popup closes and hands the focus back before the action goes out.
        self.focused_popup()
        xdotool("key", "Return")
        action = self.kestro.wait_received("review-action", actions_before + 1)[-1]
        self.assertEqual(action, {"action": "insert", "text": edited, "targetHwnd": self.target.xid,
                                  "source": SOURCE, "mode": "translate"})
        self.assertEqual(len(self.kestro.received("review-action")), actions_before + 1,
                         "Enter while streaming inserted nothing")
        wait_for(lambda: not self.review_frame()[4], what="popup hidden")
        wait_for(lambda: active_window() == self.target.xid, what="focus back at the target")

    def test_a_rewrite_failure_in_a_providers_compact_json_stays_inside_the_popup(self):
        move_pointer(500, 300)
        self.kestro.invoke("show_review_window", {
            "source": "halo", "result": "hello", "mode": "translate",
            "targetHwnd": self.target.xid, "elapsedMs": 500, "streaming": False})
        self.wait_review("shown", lambda r: r["visible"] == "true" and r["result"] == "hello")
        message = ('Provider HTTP 404: {"error":{"message":"model_not_found","param":"model",'
                   '"request_id":"req_01jb8k3m9v4x7y2z5a6b8c0d1e3f5g7h9j2k4m6n8p"}}')
        self.emit("review-restyle-failed", message)
        self.wait_review("the failure shown", lambda r: r["error"] == message)
        box = self.query("review", "const e = document.querySelector('.opt-error');"
                                   "return { over: e.scrollWidth - e.clientWidth,"
                                   " right: e.getBoundingClientRect().right, width: innerWidth };")
        self.assertLessEqual(box["over"], 0, "the message is not cut off at the panel's edge")
        self.assertLessEqual(box["right"], box["width"])
        wait_for(lambda: self.review_frame()[4], what="popup shown")
        self.focused_popup()
        before = len(self.kestro.received("review-action"))
        xdotool("key", "Escape")
        wait_for(lambda: not self.review_frame()[4], what="popup hidden")
        # The dismissal is sent once the popup is hidden; a later test must not take it for its own.
        self.kestro.wait_received("review-action", before + 1)

    def actions_in_sight(self):
        """Whether the newest result text and every action at the foot lie inside the window."""
        return self.query("review", """
            const bottom = (s) => document.querySelector(s).getBoundingClientRect().bottom;
            const reachable = [...document.querySelectorAll('.foot .btn, .opt')].every((b) => {
              const r = b.getBoundingClientRect();
              return document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2)
                ?.closest('button') === b; });
            return { result: bottom('.result') <= innerHeight, foot: bottom('.foot') <= innerHeight,
                     reachable, height: innerHeight };""")

    def sight_at(self, height):
        """actions_in_sight once the page has the window's new height (the web view takes a
        resize a little after the X server has it)."""
        return wait_for(lambda: (lambda s: s if s["height"] == height else None)(
            self.actions_in_sight()), what=f"the page at {height} px")

    def test_a_long_source_and_result_keep_the_actions_in_the_window(self):
        source = "This is a long source sentence that the user selected. " * 12
        result = "Ini adalah kalimat panjang yang dipilih pengguna, diterjemahkan. " * 20
        before = len(self.kestro.received("review-action"))
        move_pointer(300, 200)
        self.kestro.invoke("show_review_window", {
            "source": source, "result": "", "mode": "translate", "targetHwnd": self.target.xid,
            "elapsedMs": 0, "streaming": True})
        self.emit("review-stream", result)
        self.wait_review("streaming text", lambda r: r["result"] == result and r["streaming"])
        wait_for(lambda: self.review_frame()[3:] == (292, True), what="popup at 292")
        self.assertEqual(self.sight_at(292),
                         {"result": True, "foot": True, "reachable": True, "height": 292})

        self.emit("review-stream-end", {"text": result, "elapsedMs": 2100})
        self.wait_review("final text", lambda r: not r["streaming"])
        wait_for(lambda: self.review_frame()[3] == 420, what="popup at its tallest")
        self.assertEqual(self.sight_at(420),
                         {"result": True, "foot": True, "reachable": True, "height": 420})

        # A failed rewrite adds its message above the foot; the window is measured again.
        self.focused_popup()
        xdotool("key", "2")
        try:
            self.wait_review("a failure from the main page", lambda r: r["error"], timeout=3)
        except AssertionError:
            self.emit("review-restyle-failed", "The provider answered HTTP 429: rate limit reached")
            self.wait_review("the failure shown", lambda r: r["error"] and not r["streaming"])
        wait_for(lambda: self.review_frame()[3] == 420, what="popup measured again")
        self.assertEqual(self.sight_at(420),
                         {"result": True, "foot": True, "reachable": True, "height": 420})
        self.settle_animations("review")
        self.shoot("review", "review-long-text")

        # The Insert button at the foot is there for the pointer.
        self.click_review_button(".btn-primary")
        action = self.kestro.wait_received("review-action", before + 1)[-1]
        self.assertEqual((action["action"], action["text"]), ("insert", result))
        wait_for(lambda: not self.review_frame()[4], what="popup hidden")

    def test_escape_and_the_esc_button_dismiss_with_an_empty_text(self):
        for how in ("key", "button"):
            with self.subTest(how=how):
                before = len(self.kestro.received("review-action"))
                move_pointer(500, 300)
                self.kestro.invoke("show_review_window", {
                    "source": "halo", "result": "hello", "mode": "refine",
                    "targetHwnd": self.target.xid, "elapsedMs": 500, "streaming": False})
                self.wait_review("shown", lambda r: r["visible"] == "true" and r["result"] == "hello")
                wait_for(lambda: self.review_frame()[4], what="popup shown")
                self.focused_popup()
                if how == "key":
                    xdotool("key", "Escape")
                else:
                    self.click_review_button(".btn-ghost")
                action = self.kestro.wait_received("review-action", before + 1)[-1]
                self.assertEqual(action, {"action": "dismiss", "text": "",
                                          "targetHwnd": self.target.xid, "source": "halo",
                                          "mode": "refine"})
                wait_for(lambda: not self.review_frame()[4], what="popup hidden")


if __name__ == "__main__":
    import unittest
    unittest.main()
