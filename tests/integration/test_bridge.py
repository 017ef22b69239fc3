"""Page calls through the real bridge of a running Kestro: the command table, argument errors,
window ownership, the permission list, hostile input and page-to-page events."""

import json
import unittest

from harness import KestroTestCase, OtherProgram, wait_for

COMMANDS = {
    "is_own_window": {"hwndVal": 0},
    "capture_foreground_hwnd": {},
    "set_tray_state": {"state": "idle"},
    "hide_main_window": {},
    "write_clipboard_text": {"text": "x"},
    "capture_selected_text_from_app": {},
    "write_and_paste_to_app": {"targetHwnd": 0, "text": "x"},
    "detect_terminal_target": {"targetHwnd": 0},
    "undo_last_replace": {},
    "protect_secret": {"plaintext": "x"},
    "unprotect_secret": {"hex": "00"},
    "update_native_shortcuts": {"translateShortcut": "Ctrl+Alt+1", "popupShortcut": "Ctrl+Alt+2"},
    "set_shortcuts_suspended": {"suspended": False},
    "show_overlay_window": {},
    "update_overlay_phase": {"phase": "translating"},
    "hide_overlay_window": {},
    "show_review_window": {"source": "a", "result": "b", "mode": "translate", "targetHwnd": 0,
                           "elapsedMs": 1},
    "present_review_window": {"contentHeight": 100},
    "close_review_window": {},
}


class BridgeTest(KestroTestCase):

    def test_each_of_the_nineteen_commands_answers(self):
        self.assertEqual(len(COMMANDS), 19)
        for name, args in COMMANDS.items():
            if name == "hide_main_window":
                continue  # hiding the main window is checked on its own below
            with self.subTest(command=name):
                answer = self.kestro.invoke(name, args)
                self.assertTrue("ok" in answer or "error" in answer, answer)
                if "error" in answer:
                    self.assertNotIn("not found", answer["error"])
                    self.assertNotIn("invalid args", answer["error"])

    def test_argument_errors_name_the_key_and_the_command(self):
        cases = [
            ("is_own_window", {}, "hwndVal"),
            ("is_own_window", {"hwndVal": "12"}, "hwndVal"),
            ("is_own_window", {"hwndVal": 1.5}, "hwndVal"),
            ("write_and_paste_to_app", {"targetHwnd": "12", "text": "x"}, "targetHwnd"),
            ("write_and_paste_to_app", {"targetHwnd": 1}, "text"),
            ("undo_last_replace", {"expiryMinutes": -1}, "expiryMinutes"),
            ("set_shortcuts_suspended", {"suspended": None}, "suspended"),
            ("close_review_window", {"restoreHwnd": 1.5}, "restoreHwnd"),
            ("present_review_window", {"contentHeight": "tall"}, "contentHeight"),
            ("show_review_window", {"source": "a", "result": "b", "mode": "m", "targetHwnd": 0,
                                    "elapsedMs": -1}, "elapsedMs"),
        ]
        for command, args, key in cases:
            with self.subTest(command=command, args=args):
                answer = self.kestro.invoke(command, args)
                self.assertIn("error", answer)
                self.assertIn(f"`{key}`", answer["error"])
                self.assertIn(command, answer["error"])

    def test_non_object_arguments_make_every_key_absent(self):
        for raw in ("5", "'text'", "[1, 2]", "null", "undefined"):
            with self.subTest(args=raw):
                answer = self.kestro.invoke("is_own_window", raw_args=raw)
                self.assertIn("hwndVal", answer.get("error", ""))
        self.assertEqual(self.kestro.invoke("capture_foreground_hwnd", raw_args="[1]").keys(), {"ok"})

    def test_names_differing_in_case_or_blanks_are_not_found(self):
        for name in ("Is_own_window", "IS_OWN_WINDOW", "is_own_window ", " is_own_window"):
            with self.subTest(name=name):
                answer = self.kestro.invoke(name, {"hwndVal": 0})
                self.assertEqual(answer, {"error": f"command {name} not found"})

    def test_is_own_window(self):
        windows = self.kestro.windows()
        self.assertEqual(self.kestro.invoke("is_own_window", {"hwndVal": 0}), {"ok": False})
        for label in ("main", "overlay", "review"):
            self.assertEqual(self.kestro.invoke("is_own_window", {"hwndVal": windows[label]["xid"]}),
                             {"ok": True}, label)
        other = OtherProgram("kestro-it-other")
        try:
            self.assertEqual(self.kestro.invoke("is_own_window", {"hwndVal": other.xid}), {"ok": False})
        finally:
            other.close()
        # The same handle once its window is gone.
        wait_for(lambda: other._find() is None, what="xev window to close")
        self.assertEqual(self.kestro.invoke("is_own_window", {"hwndVal": other.xid}), {"ok": False})

    def test_capture_foreground_hwnd_names_the_active_window(self):
        main = self.kestro.windows()["main"]["xid"]
        self.kestro.eval("return null")  # the page is responsive
        answer = wait_for(lambda: self.kestro.invoke("capture_foreground_hwnd") == {"ok": main},
                          what="main window to be active")
        self.assertTrue(answer)

    def test_refused_service_calls_and_out_of_scope_urls(self):
        for operation in ("clipboard.read_text", "window.show", "process.exit"):
            with self.subTest(operation=operation):
                self.assertEqual(self.kestro.invoke(operation, {}, window="overlay"),
                                 {"error": f"Command {operation} not allowed by ACL"})
        self.assertEqual(self.kestro.invoke("http.fetch", {"url": "file:///etc/passwd"}),
                         {"error": "url not allowed on the configured scope: file:///etc/passwd"})
        allowed = self.kestro.invoke("http.fetch", {"url": "https://example.com/v1/models"})
        self.assertNotIn("not allowed", json.dumps(allowed))
        self.assertEqual(self.kestro.invoke("app.version", window="review"), {"ok": "0.3.1"})

    def test_hostile_arguments_get_an_answer(self):
        cases = {
            "cyclic": "(() => { const a = {}; a.self = a; return a; })()",
            "bigint": "({hwndVal: 10n})",
            "deep": "(() => { let v = 0; for (let i = 0; i < 100000; i++) v = [v]; return {hwndVal: v}; })()",
            "nested": "(() => { let v = 0; for (let i = 0; i < 200; i++) v = {v}; return {hwndVal: v}; })()",
            "huge": "({hwndVal: 0, text: 'x'.repeat(8 * 1024 * 1024)})",
            "too-large": "({hwndVal: 0, text: 'x'.repeat(40 * 1024 * 1024)})",
        }
        for name, raw in cases.items():
            with self.subTest(case=name):
                answer = self.kestro.invoke("is_own_window", raw_args=raw)
                if name == "huge":
                    self.assertEqual(answer, {"ok": False})
                else:
                    self.assertIn("error", answer)
        self.assertIn("error", self.kestro.eval(
            "try { await window.__KESTRO_BRIDGE__.invoke(42, {}); return {} }"
            " catch (e) { return {error: String(e)} }"))
        # Still serving after all of that.
        self.assertEqual(self.kestro.invoke("is_own_window", {"hwndVal": 0}), {"ok": False})

    def test_pages_exchange_events(self):
        self.kestro.eval(
            "window.__got = [];"
            "window.__stop = await window.__KESTRO_BRIDGE__.listen('review-stream',"
            "  p => window.__got.push(p));", window="review")
        self.kestro.eval("await window.__KESTRO_BRIDGE__.emit('review-stream', 'so far');")
        self.kestro.eval("await window.__KESTRO_BRIDGE__.emitTo('overlay', 'review-stream', 'not you');")
        got = wait_for(lambda: self.kestro.eval("return window.__got", window="review"),
                       what="event delivery")
        self.assertEqual(got, ["so far"])
        self.kestro.eval("await window.__stop();", window="review")
        self.kestro.eval("await window.__KESTRO_BRIDGE__.emit('review-stream', 'after');")
        self.assertEqual(self.kestro.eval("return window.__got", window="review"), ["so far"])

    def test_hide_main_window_hides_it_and_answers_null(self):
        main = self.kestro.windows()["main"]
        self.assertEqual(self.kestro.invoke("hide_main_window"), {"ok": None})
        wait_for(lambda: not self.kestro.windows()["main"]["visible"], what="main hidden")
        self.assertIn("[Kestro Backend] Main window hidden to System Tray", self.kestro.stdout())
        self.assertEqual(self.kestro.invoke("hide_main_window"), {"ok": None})
        self.assertEqual(self.kestro.stdout().count("Main window hidden to System Tray"), 2)
        self.assertEqual(self.kestro.windows()["main"]["xid"], main["xid"])


if __name__ == "__main__":
    unittest.main()
