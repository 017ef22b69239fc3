"""What the main window looks like: snapshots of every page, the icon rail, the quick-start steps
and the already-running notice, light and dark, kept under the build tree as artefacts, with the
same pictures of an older build beside them when KESTRO_BEFORE_BINARY names one; and checks in
the real page, at the smallest and the default window size, that nothing sticks out of its card
or the window, no text is cut, rows that belong together line up and nothing moves that should
stay put. A second launch opens one notice for two launches."""

import http.server
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time
import unittest

from harness import KESTRO, Kestro, require_display, wait_for, xdotool
from main_window import MainWindow, artefact_dir
from main_window_album import CUT_TEXTS, DASHBOARD_ROWS, LAYOUT_PROBLEMS, PAGES, Album, write_comparison
from update_host import OfferedUpdate

# An older build to photograph the same way, for a before-and-after comparison in the artefacts.
BEFORE = os.environ.get("KESTRO_BEFORE_BINARY", "")

# Every control a keyboard reaches has a name a screen reader can say.
UNNAMED_CONTROLS = r"""
const named = (el) => (el.getAttribute('aria-label') || el.getAttribute('title') || el.textContent || '').trim()
  || (el.labels && [...el.labels].some((l) => l.textContent.trim()))
  || (el.getAttribute('aria-labelledby') && document.getElementById(el.getAttribute('aria-labelledby'))?.textContent.trim());
return [...document.querySelectorAll('button, input, select, textarea, [role=switch]')]
  .filter((el) => el.getBoundingClientRect().width > 0 && !named(el))
  .map((el) => el.outerHTML.slice(0, 80));
"""


class LookTest(unittest.TestCase):
    def setUp(self):
        require_display(self)
        self.kestro = Kestro().wait_loaded()
        self.window = MainWindow(self.kestro)
        self.shots = artefact_dir()

    def tearDown(self):
        self.kestro.stop()

    def shoot(self, name):
        # Two frames, so the enter animation of what just appeared has ended.
        self.window.eval("await new Promise(r => setTimeout(r, 250)); return true;")
        path = os.path.join(self.shots, name + ".png")
        self.kestro.snapshot(path)
        self.assertGreater(os.path.getsize(path), 10_000, path)

    def layout_problems(self):
        return self.window.eval(LAYOUT_PROBLEMS)

    def second_launch(self):
        result = subprocess.run([KESTRO], env=self.kestro.environment, capture_output=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_every_page_and_guide_step_light_and_dark(self):
        album = Album(self.kestro, self.shots)
        problems = album.make()
        w = self.window
        for size in ((1120, 760), (900, 620)):
            w.resize(*size)
            for page in PAGES:
                w.open_page(page)
                self.assertEqual(w.eval(UNNAMED_CONTROLS), [], f"{page} at {size}")
        self.assertEqual(w.eval("return getComputedStyle(document.querySelector('.nav')).width"), "72px")
        # At each width the cards' texts wrap at other places (the narrowest window that still has
        # the full sidebar, 961 px, leaves the Dashboard least room), and a page that does not
        # scroll has other widths than one that does: an empty log keeps the Dashboard short.
        w.open_page("dashboard")
        w.click("#clear-activity")
        found = []
        for width in sorted({*range(900, 1301, 4), 960, 961}):
            w.resize(width, 760)
            found += [f"at {width} px: {problem}" for problem in w.eval(DASHBOARD_ROWS)]
            found += [f'at {width} px: "{cut["text"]}" is cut' for cut in w.eval(CUT_TEXTS)]
        self.assertEqual(found, [])
        w.resize(1120, 760)
        for theme in ("light", "dark"):
            album.use_theme(theme)
            self.second_launch()
            w.wait("#already-running", what="the notice")
            wait_for(lambda: w.eval("return document.activeElement?.id") == "already-running-ok",
                     what="the focus on Got it")
            self.shoot(f"already-running-{theme}")
            w.click("#already-running-ok")
            wait_for(lambda: not w.exists("#already-running"), what="the notice to close")
        if BEFORE:
            self.kestro.stop()  # its hotkeys free for the other build
            older = Kestro(binary=BEFORE).wait_loaded()
            try:
                Album(older, artefact_dir("before")).make()
            finally:
                older.stop()
            write_comparison(self.shots, album.shots)
        self.assertEqual(problems, [])

    def test_long_custom_provider_texts_stay_inside_their_cards(self):
        """A self-hosted endpoint's URL, a model id and a preset name can be one long word each."""
        w = self.window
        w.finish_quick_start()
        base = ("https://inference-gateway.internal.example-corporation.example.com:8443"
                "/api/openai/compatible/v1/deployments/production")
        model = "organisation-name/very-long-model-identifier-q4_k_m-instruct-2025-preview:latest"
        name = "SelfHostedInferenceGatewayOfTheResearchDepartmentInTheNorthernBuildingSecondFloor"
        w.open_page("providers")
        w.click('.tile[data-provider="custom"]')
        w.wait("#new-custom-card")
        w.set_value("#preset-name", name)
        w.set_value("#custom-base-url", base)
        w.set_value("#custom-model", model)
        w.click("#save-preset")
        w.wait(".tile[data-preset]")
        w.click(".tile[data-preset]")
        wait_for(lambda: w.text("#base-in-use") == base, what="the preset's base URL in use")
        for size in ((1120, 760), (900, 620)):
            w.resize(*size)
            for page in ("providers", "dashboard"):
                w.open_page(page)
                with self.subTest(page=page, size=size):
                    self.assertEqual(self.layout_problems(), [])
                    self.assertEqual([cut["text"] for cut in w.eval(CUT_TEXTS) if not cut["tooltip"]], [],
                                     "a text cut short has its whole text as a tooltip")
                    self.assertTrue(w.eval("const b = document.querySelector('.page-body');"
                                           "return b.scrollWidth <= b.clientWidth"),
                                    "the page does not scroll sideways")
            w.open_page("providers")
            self.assertTrue(w.eval(
                "const n = document.querySelector('.tile[data-preset] .tile-name');"
                "return n.scrollWidth <= n.clientWidth"), "a long preset name is broken onto lines within its tile")
        self.shoot("providers-long-custom-900x620")

    def test_long_hotkeys_and_a_running_countdown_fit_the_dashboard(self):
        w = self.window
        w.finish_quick_start()
        w.open_page("shortcuts")
        for row, keys, combo in (("translateReplace", "ctrl+alt+shift+Next", "Ctrl+Alt+Shift+PageDown"),
                                 ("popupReview", "ctrl+alt+shift+BackSpace", "Ctrl+Alt+Shift+Backspace")):
            w.focus(f'[data-shortcut="{row}"] .kbd-button')
            w.click(f'[data-shortcut="{row}"] .kbd-button')
            wait_for(lambda: w.attr(f'[data-shortcut="{row}"] .kbd-button', "data-recording") == "true",
                     what="the recording")
            xdotool("key", keys)
            wait_for(lambda: w.settings().get("shortcuts", {}).get(row) == combo, what=f"{combo} stored")
        w.resize(900, 620)
        w.open_page("dashboard")
        w.click("#run-replace .run-button")
        wait_for(lambda: (w.text("#run-replace .run-button") or "").startswith("Switch to your app"),
                 what="the countdown")
        self.assertEqual(self.layout_problems(), [])
        self.assertEqual(w.eval("return [...document.querySelectorAll('#hotkeys-card .hotkey-row .grow')]"
                                ".filter(l => l.scrollWidth > l.clientWidth).map(l => l.textContent)"),
                         [], "every hotkey's name is shown whole")
        self.shoot("dashboard-long-hotkeys-900x620")
        w.click("#run-replace .run-button")
        wait_for(lambda: "Run cancelled" in w.log_messages(), what="the countdown cancelled")

    def test_long_release_notes_stay_inside_the_updates_card(self):
        """The notes come from the update host; a link in them can be one long word."""
        link = "https://git.example.org/kestro/compare/v0.3.1...v9.9.0_" + "_".join(["release"] * 20)
        notes = "Fixes the popup.\nFull changelog: " + link
        # Signed as a release is: an offer whose signature does not name it is never shown.
        work = tempfile.mkdtemp(prefix="kestro-it-notes.")
        self.addCleanup(shutil.rmtree, work, ignore_errors=True)
        offered = OfferedUpdate(work, version="9.9.0", notes=notes, program="/bin/true")
        self.addCleanup(offered.stop)
        self.kestro.stop()
        self.kestro = Kestro(env=offered.env()).wait_loaded()
        w = self.window = MainWindow(self.kestro)
        w.finish_quick_start()
        w.resize(900, 620)
        w.open_page("language")
        w.click("#check-updates")
        w.wait("#release-notes", what="the release notes", timeout=20)
        self.assertEqual(w.text("#release-notes"), notes)
        self.assertEqual(self.layout_problems(), [])
        self.assertTrue(w.eval("const b = document.querySelector('.page-body');"
                               "return b.scrollWidth <= b.clientWidth"), "the page does not scroll sideways")

    def test_the_fastest_model_note_shows_a_long_id_with_its_time(self):
        """Model ids come from the provider; the note is there for the id and its time."""
        ids = ["meta-llama/llama-4-maverick-17b-128e-instruct",
               "deepseek-r1-distill-llama-70b-speculative-decoding-extended-context"]

        class Provider(http.server.BaseHTTPRequestHandler):
            def answer(self, value):
                body = json.dumps(value).encode()
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):
                self.answer({"object": "list", "data": [{"id": i, "object": "model"} for i in ids]})

            def do_POST(self):
                request = json.loads(self.rfile.read(int(self.headers.get("Content-Length", 0))))
                if request.get("model") == ids[0]:
                    time.sleep(0.3)  # the second model is the fastest, so the note offers it
                self.answer({"choices": [{"message": {"role": "assistant", "content": "ok"}}]})

            def log_message(self, *args):
                pass

        host = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Provider)
        threading.Thread(target=host.serve_forever, daemon=True).start()
        self.addCleanup(host.server_close)
        self.addCleanup(host.shutdown)
        self.kestro.stop()
        self.kestro = Kestro(env={"KESTRO_TEST_URL_MAP": "https://api.groq.com/openai/v1="
                                  f"http://127.0.0.1:{host.server_address[1]}/v1"}).wait_loaded()
        w = self.window = MainWindow(self.kestro)
        w.finish_quick_start()
        w.resize(900, 620)
        w.open_page("providers")
        w.set_value("#api-key", "gsk-test")
        w.set_value("#model-name", ids[0])
        w.click("#fetch-models")
        wait_for(lambda: w.exists("#fastest-note") and not w.exists("#models-timing"), timeout=30,
                 what="the timing to end")
        self.assertRegex(w.text("#fastest-note"), rf"^Fastest from this computer: {ids[1]} · \d+ ms ?Use$")
        self.assertEqual(self.layout_problems(), [])
        self.assertTrue(w.eval("const n = document.querySelector('#fastest-note .grow');"
                               "return n.scrollWidth <= n.clientWidth"), "the whole note is shown")

    def test_two_second_launches_leave_one_notice(self):
        w = self.window
        w.finish_quick_start()
        self.second_launch()
        self.second_launch()
        w.wait("#already-running", what="the notice")
        self.assertEqual(w.eval("return document.querySelectorAll('#already-running').length"), 1)
        self.assertEqual(w.text("#already-running-title"), "Kestro is already running")
        w.click("#already-running-ok")
        wait_for(lambda: not w.exists("#already-running"), what="the notice to close")


if __name__ == "__main__":
    unittest.main()
