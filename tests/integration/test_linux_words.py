"""Kestro speaks Linux: no text a user reads names another platform or its terms. Every page of
the main window (in the states that bring their own texts), its dialogs, the status pill in each
phase, the review popup in each state and the tray are read from the real program, with every
line a run of each hotkey leaves in the activity log and on standard output."""

import re
import shutil
import subprocess
import tempfile
import unittest

from desktop_programs import Editor, XTerm
from harness import KESTRO, KestroTestCase, TestProvider, active_window, wait_for, xdotool
from main_window import MainWindow
from pipeline_driver import PipelineDriver
from sni_host import Item, SessionBus, Watcher
from update_host import OfferedUpdate

# The other platform's names for things that have their own names here: its name and API, its
# window handles, its Win key, "this PC", its data protection and clipboard features.
OTHER_PLATFORM = re.compile(
    r"\b(?:Windows|Win32|Win|HWND|PC|SendInput|LastError|SetClipboardData|CryptProtectData|"
    r"CryptUnprotectData|DPAPI|WebView2|Microsoft|AppData|PowerShell)\b|\.exe\b|cloud sync|"
    r"[Cc]loud [Cc]lipboard|[Cc]lipboard [Hh]istory")

# Every text of a page a user can read or hear: text nodes, tooltips, accessible names,
# placeholders, and the values of fields the page filled in.
PAGE_TEXTS = r"""
const texts = [document.title];
for (const el of document.querySelectorAll('body *')) {
  if (el.tagName === 'SCRIPT' || el.tagName === 'STYLE') continue;
  for (const node of el.childNodes) {
    if (node.nodeType === Node.TEXT_NODE && node.textContent.trim()) texts.push(node.textContent.trim());
  }
  for (const name of ['title', 'aria-label', 'aria-description', 'aria-valuetext', 'placeholder', 'alt']) {
    const value = el.getAttribute(name);
    if (value) texts.push(value);
  }
  if ((el.tagName === 'TEXTAREA' || el.tagName === 'INPUT') && el.type !== 'password' && el.value) texts.push(el.value);
}
return texts;
"""

PAGES = ("dashboard", "providers", "prompts", "shortcuts", "language")


class LinuxWordsTest(KestroTestCase):
    @classmethod
    def setUpClass(cls):
        # The class cleanups end these in the reverse order, after Kestro.
        cls.work = tempfile.mkdtemp(prefix="kestro-it-words.")
        cls.addClassCleanup(shutil.rmtree, cls.work, ignore_errors=True)
        cls.provider = TestProvider()
        cls.addClassCleanup(cls.provider.stop)
        cls.update = OfferedUpdate(cls.work)
        cls.addClassCleanup(cls.update.stop)
        cls.bus = SessionBus()
        cls.addClassCleanup(cls.bus.stop)
        cls.watcher = Watcher(cls.bus)
        cls.addClassCleanup(cls.watcher.stop)
        super().setUpClass()
        cls.window = MainWindow(cls.kestro)
        cls.driver = PipelineDriver(cls.kestro)
        # What was read, as (where, text): the test fails on every one that names the other platform.
        cls.read = []
        cls.log_lines = []

    @classmethod
    def kestro_env(cls):
        return dict(cls.update.env(), DBUS_SESSION_BUS_ADDRESS=cls.bus.address,
                    # Groq's base answered by the test server, whose models it times
                    KESTRO_TEST_URL_MAP="https://api.groq.com/openai/v1=" + cls.provider.base("latency"))

    # -- reading -------------------------------------------------------------------------------
    def read_page(self, where, window="main"):
        self.read.extend((where, text) for text in self.kestro.eval(PAGE_TEXTS, window=window))

    def keep_log(self):
        """The activity log keeps its 50 newest lines: they are collected as they come."""
        for line in self.driver.lines():
            if line not in self.log_lines:
                self.log_lines.append(line)

    def assert_linux_words(self, found):
        named = sorted({f"{where}: {text}" for where, text in found if OTHER_PLATFORM.search(text)})
        self.assertEqual(named, [], "texts that name another platform")

    # -- the main window -----------------------------------------------------------------------
    def walk_quick_start(self, where):
        w = self.window
        w.wait_ready()
        if not w.exists("#onboarding"):  # a test before this one closed the first start's guide
            w.open_page("language")
            w.click("#open-guide")
        w.wait("#onboarding", what="the quick-start dialog")
        self.read_page(f"{where} 1")
        w.click("#onboarding-next")
        for provider in ("groq", "custom"):
            w.click(f'#onboarding .tile[data-provider="{provider}"]')
            self.read_page(f"{where} 2 ({provider})")
        w.click('#onboarding .tile[data-provider="groq"]')
        w.click("#onboarding-next")
        self.read_page(f"{where} 3")
        w.click("#onboarding-finish")
        wait_for(lambda: not w.exists("#onboarding"), what="the dialog to close")

    def test_the_main_window_its_pages_and_dialogs(self):
        w = self.window
        self.walk_quick_start("quick start")
        for page in PAGES:
            w.open_page(page)
            self.read_page(page)

        # Providers: a service's model refresh with its timing note and a "Try it" answer; a
        # custom endpoint's own fields.
        w.open_page("providers")
        w.click('.tile[data-provider="groq"]')
        w.set_value("#api-key", "gsk-test")
        w.click("#fetch-models")
        wait_for(lambda: w.exists("#fastest-note") and not w.exists("#models-timing"), timeout=40,
                 what="the models timed")
        w.click("#test-run")
        wait_for(lambda: w.value("#test-output") or w.text("#test-output"), timeout=30,
                 what="the answer of Try it")
        self.read_page("providers (Groq, timed, tried)")
        w.click('.tile[data-provider="custom"]')
        w.wait("#custom-base-url")
        self.read_page("providers (custom)")

        # Shortcuts: recording, and the refusal of a key without a modifier.
        w.open_page("shortcuts")
        w.focus('[data-shortcut="translateReplace"] .kbd-button')
        w.click('[data-shortcut="translateReplace"] .kbd-button')
        wait_for(lambda: w.attr('[data-shortcut="translateReplace"] .kbd-button', "data-recording")
                 == "true", what="the recording")
        xdotool("key", "shift+a")
        wait_for(lambda: "keep recording" in (w.text('[data-shortcut="translateReplace"] [role=alert]') or ""),
                 what="the refusal beside the row")
        self.read_page("shortcuts (recording)")
        xdotool("key", "Escape")

        # Preferences: start at log-in switched on and off again, and the guide opened from there.
        w.open_page("language")
        switch = 'button[role="switch"][aria-label^="Start "]'  # whatever it is called
        for state in ("true", "false"):
            w.click(switch)
            wait_for(lambda: w.attr(switch, "aria-checked") == state, what=f"the switch {state}")
        self.read_page("preferences")
        w.click("#open-guide")
        self.walk_quick_start("quick start from Preferences")

        # The update on offer: the sidebar's notice and the Updates card.
        wait_for(lambda: w.exists("#update-notice"), timeout=30, what="the update notice")
        self.read_page("update on offer")

        # A second launch: the already-running notice.
        result = subprocess.run([KESTRO], env=self.kestro.environment, capture_output=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        w.wait("#already-running", what="the notice")
        self.read_page("already running")
        w.click("#already-running-ok")
        self.keep_log()
        self.assert_linux_words(self.read)

    # -- the pill and the popup ----------------------------------------------------------------
    def pill_label(self):
        return self.kestro.eval("return document.querySelector('.label').textContent", window="overlay")

    def test_the_status_pill_in_every_phase_and_the_review_popup_in_every_state(self):
        found = []
        self.kestro.eval("window.__bridgeEmit = (e, p) => window.__KESTRO_BRIDGE__.emit(e, p);")
        for mode, phase in (("translate", None), ("translate", "translate"), ("refine", "refine"),
                            ("voice", None), ("translate", "pasting"), ("undo", None)):
            self.kestro.invoke("show_overlay_window", {"mode": mode})
            if phase:
                self.kestro.invoke("update_overlay_phase", {"phase": phase})
            wait_for(lambda: self.pill_label(), what="the pill's label")
            found += [(f"pill {mode}/{phase}", t) for t in self.kestro.eval(PAGE_TEXTS, window="overlay")]
        for event, payload in (("overlay-done", ""), ("overlay-error", ""), ("overlay-notice", "Undone")):
            self.kestro.invoke("show_overlay_window", {"mode": "translate"})
            self.kestro.eval(f"await window.__bridgeEmit('{event}', '{payload}');")
            wait_for(lambda: self.kestro.eval("return document.querySelector('.pill').dataset.terminal",
                                              window="overlay") == "true", what=f"the pill after {event}")
            found += [(f"pill {event}", t) for t in self.kestro.eval(PAGE_TEXTS, window="overlay")]
        self.kestro.invoke("hide_overlay_window", {"status": "abort"})

        self.kestro.invoke("show_review_window", {
            "source": "Saya makan nasi", "result": "", "mode": "translate", "targetHwnd": 0,
            "elapsedMs": 0, "streaming": True})
        self.kestro.eval("await window.__bridgeEmit('review-stream', 'I eat');")
        wait_for(lambda: self.kestro.eval("return !!document.querySelector('.pulse')", window="review"),
                 what="the popup streaming")
        found += [("popup streaming", t) for t in self.kestro.eval(PAGE_TEXTS, window="review")]
        self.kestro.eval("await window.__bridgeEmit('review-stream-end', {text: 'I eat rice', elapsedMs: 900});")
        wait_for(lambda: not self.kestro.eval("return !!document.querySelector('.pulse')", window="review"),
                 what="the popup finished")
        found += [("popup finished", t) for t in self.kestro.eval(PAGE_TEXTS, window="review")]
        self.kestro.eval("await window.__bridgeEmit('review-restyle-failed', 'Rate limit reached');")
        wait_for(lambda: self.kestro.eval("return !!document.querySelector('.opt-error')", window="review"),
                 what="the failed rewrite")
        found += [("popup failed rewrite", t) for t in self.kestro.eval(PAGE_TEXTS, window="review")]
        self.kestro.invoke("close_review_window", {"restoreHwnd": 0})
        self.assert_linux_words(found)

    # -- the tray ------------------------------------------------------------------------------
    def test_the_tray(self):
        _, service = wait_for(lambda: self.watcher.registered and self.watcher.registered[0],
                              what="the item to register")
        item = Item(self.bus.connect(), service)
        found = [("tray title", item.property("Title")), ("tray tooltip", item.property("ToolTip")[2])]
        found += [("tray menu", text) for text in item.menu_items()]
        for state in ("busy", "recording", "idle"):
            before = item.property("ToolTip")[2]
            self.kestro.invoke("set_tray_state", {"state": state})
            found.append((f"tray {state}", wait_for(
                lambda: (lambda now: now if now != before else None)(item.property("ToolTip")[2]),
                what=f"the tray {state}")))
        self.assert_linux_words(found)

    # -- a run of every hotkey -----------------------------------------------------------------
    def test_the_lines_every_hotkey_run_leaves(self):
        self.driver.use_provider(self.provider.base("fast"))
        editor = Editor("linux-words", "Kami makan nasi goreng")
        terminal = None
        try:
            editor.activate()
            editor.select_last_words(2)
            self.driver.press("ctrl+alt+1")  # translate and replace
            self.driver.press("ctrl+alt+z")  # undo
            editor.select_last_words(1)
            self.driver.press("ctrl+alt+3")  # refine and replace
            editor.keys("ctrl+End")
            self.driver.press("ctrl+alt+1")  # nothing selected
            editor.select_last_words(1)
            self.driver.press("ctrl+alt+2", wait_end=False)  # the review popup
            review = self.kestro.windows()["review"]["xid"]
            wait_for(lambda: self.kestro.eval("return document.querySelector('.result')?.textContent "
                                              "|| document.querySelector('.result')?.value || ''",
                                              window="review").startswith("[test reply]")
                     and not self.kestro.eval("return !!document.querySelector('.pulse')", window="review"),
                     timeout=30, what="the answer in the popup")
            wait_for(lambda: active_window() == review, what="the popup focused")
            xdotool("key", "Return")  # insert
            wait_for(lambda: any(line.startswith("Inserted from Popup Review") for line in self.driver.lines()),
                     timeout=30, what="the insert")
            self.keep_log()

            editor.activate()
            xdotool("key", "ctrl+alt+4")  # voice: its dialog, cancelled
            self.window.wait("#voice-dialog", what="the voice dialog")
            self.read_page("voice dialog")
            try:
                self.window.click("#voice-cancel")
            except AssertionError:
                pass  # closed by itself already: no microphone in this session
            wait_for(lambda: not self.window.exists("#voice-dialog"), what="the voice dialog closed")
            self.keep_log()

            terminal = XTerm()
            terminal.activate()
            terminal.select_first_line()
            self.driver.press("ctrl+alt+1")  # a terminal's selection
            self.keep_log()
        finally:
            editor.close()
            if terminal:
                terminal.close()
        self.assertTrue(any(line.startswith("Replaced (") for line in self.log_lines), self.log_lines)
        stdout = self.kestro.stdout().splitlines()
        self.assertTrue(any("[Kestro Paste Engine]" in line for line in stdout))
        self.assert_linux_words([("activity log", line) for line in self.log_lines]
                                + [("standard output", line) for line in stdout]
                                + [(where, text) for where, text in self.read if where == "voice dialog"])


if __name__ == "__main__":
    unittest.main()
