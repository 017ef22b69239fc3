"""What the main window looks like: snapshots of every page, the icon rail, the quick-start steps
and the already-running notice, light and dark, kept under the build tree as artefacts; and a
check in the real page that nothing sticks out of its card or the window at the smallest and the
default window size. A second launch opens one notice for two launches."""

import http.server
import json
import os
import platform
import subprocess
import threading
import time
import unittest

from harness import KESTRO, Kestro, require_display, wait_for, xdotool
from main_window import MainWindow, artefact_dir

PAGES = ("dashboard", "providers", "prompts", "shortcuts", "language")

# Every element whose box leaves its card or dialog, or the window sideways, and every element
# whose own text is wider than itself without being cut on purpose (an ellipsis or a scroller).
LAYOUT_PROBLEMS = r"""
const problems = [];
const where = (el) => el.id ? '#' + el.id : el.tagName.toLowerCase() + '.' + [...el.classList].join('.')
  + ' "' + (el.textContent || '').trim().slice(0, 30) + '"';
const visible = (r) => r.width > 0 && r.height > 0;
for (const box of document.querySelectorAll('.card, .modal')) {
  const outer = box.getBoundingClientRect();
  for (const el of box.querySelectorAll('*')) {
    const r = el.getBoundingClientRect();
    if (!visible(r)) continue;
    const scrolled = el.closest('.log') && el.closest('.log') !== el;
    if (r.left < outer.left - 1 || r.right > outer.right + 1 ||
        (!scrolled && (r.top < outer.top - 1 || r.bottom > outer.bottom + 1)))
      problems.push('outside its ' + box.className.split(' ')[0] + ': ' + where(el));
  }
}
for (const el of document.querySelectorAll('.app *, .modal *')) {
  const r = el.getBoundingClientRect();
  if (!visible(r)) continue;
  if (r.left < -1 || r.right > innerWidth + 1) problems.push('outside the window: ' + where(el));
  const style = getComputedStyle(el);
  const ownText = [...el.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim());
  if (ownText && el.clientWidth > 0 && el.scrollWidth > el.clientWidth + 1 && style.textOverflow !== 'ellipsis'
      && !['auto', 'scroll', 'hidden'].includes(style.overflowX) && el.tagName !== 'svg')
    problems.push('content wider than the box: ' + where(el));
}
return [...new Set(problems)];
"""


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

    def show_pages(self, theme, size):
        w = self.window
        for page in PAGES:
            w.open_page(page)
            problems = self.layout_problems()
            self.assertEqual(problems, [], f"{page} at {size}")
            self.assertEqual(w.eval(UNNAMED_CONTROLS), [], f"{page} at {size}")
            self.shoot(f"{page}-{size}-{theme}")

    def guide(self, theme):
        w = self.window
        w.wait("#onboarding", what="the quick-start dialog")
        self.shoot(f"quick-start-1-{theme}")
        w.click("#onboarding-next")
        w.click('#onboarding .tile[data-provider="groq"]')
        self.assertEqual(self.layout_problems(), [])
        self.shoot(f"quick-start-2-{theme}")
        w.click("#onboarding-next")
        self.assertEqual(self.layout_problems(), [])
        self.shoot(f"quick-start-3-{theme}")
        w.click("#onboarding-finish")
        wait_for(lambda: not w.exists("#onboarding"), what="the dialog to close")

    def second_launch(self):
        result = subprocess.run([KESTRO], env=self.kestro.environment, capture_output=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_every_page_light_and_dark(self):
        w = self.window
        self.guide("light")
        for size in ((1120, 760), (900, 620)):
            w.resize(*size)
            self.show_pages("light", f"{size[0]}x{size[1]}")
        self.assertEqual(w.eval("return getComputedStyle(document.querySelector('.nav')).width"), "72px")

        w.resize(1120, 760)
        w.click("#theme-toggle")
        wait_for(lambda: w.eval("return document.documentElement.dataset.theme") == "dark", what="dark")
        w.open_page("language")
        w.click("#open-guide")
        self.guide("dark")
        for size in ((1120, 760), (900, 620)):
            w.resize(*size)
            self.show_pages("dark", f"{size[0]}x{size[1]}")

        w.resize(1120, 760)
        for theme in ("dark", "light"):
            self.second_launch()
            w.wait("#already-running", what="the notice")
            wait_for(lambda: w.eval("return document.activeElement?.id") == "already-running-ok",
                     what="the focus on Got it")
            self.shoot(f"already-running-{theme}")
            w.click("#already-running-ok")
            wait_for(lambda: not w.exists("#already-running"), what="the notice to close")
            if theme == "dark":
                w.click("#theme-toggle")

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
                    self.assertTrue(w.eval("const b = document.querySelector('.page-body');"
                                           "return b.scrollWidth <= b.clientWidth"),
                                    "the page does not scroll sideways")
            w.open_page("providers")
            self.assertTrue(w.eval(
                "const n = document.querySelector('.tile[data-preset] .tile-name');"
                "return n.scrollWidth <= n.clientWidth || getComputedStyle(n).textOverflow === 'ellipsis'"
                " && getComputedStyle(n).display !== 'flex'"), "a long preset name ends in an ellipsis")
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
        manifest = json.dumps({"version": "9.9.0", "notes": notes, "platforms": {
            f"linux-{platform.machine()}": {"url": "http://127.0.0.1:9/none", "signature": "none"}}})

        class Host(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Length", str(len(manifest)))
                self.end_headers()
                self.wfile.write(manifest.encode())

            def log_message(self, *args):
                pass

        host = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Host)
        threading.Thread(target=host.serve_forever, daemon=True).start()
        self.addCleanup(host.server_close)
        self.addCleanup(host.shutdown)
        self.kestro.stop()
        self.kestro = Kestro(env={"KESTRO_TEST_UPDATE_ENDPOINT":
                                  f"http://127.0.0.1:{host.server_address[1]}/latest.json"}).wait_loaded()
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
