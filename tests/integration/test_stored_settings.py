"""What the pages keep in their shared storage, across a restart of the program: the window
theme every window follows, and API keys kept only in protected form."""

import json
import os
import re
import tempfile
import unittest

from harness import Kestro, TestProvider, require_display, wait_for
from main_window import MainWindow

READY = "return document.querySelector('.app')?.dataset.ready === 'yes'"
THEME_OF = ("return [document.documentElement.dataset.theme, getComputedStyle("
            "document.documentElement).getPropertyValue('--sys-face').trim()]")
WINDOWS = ("main", "overlay", "review")


class RestartTest(unittest.TestCase):
    """Each test starts Kestro, changes something, and starts it again on the same data."""

    def setUp(self):
        require_display(self)
        self.kestro = Kestro().wait_loaded()
        self.home = self.kestro.home

    def tearDown(self):
        self.kestro.stop()

    def restart(self):
        self.kestro.stop(keep_home=True)
        self.kestro = Kestro(home=self.home).wait_loaded()

    @property
    def window(self):
        return MainWindow(self.kestro)

    def test_a_theme_change_repaints_the_other_windows_live_and_survives_a_restart(self):
        for label in WINDOWS:
            self.assertEqual(self.kestro.eval(THEME_OF, label), ["light", "#ffffff"], label)
            self.kestro.eval("window.__sameDocument = true; return true;", label)
        self.window.finish_quick_start()
        self.window.click("#theme-toggle")
        for label in WINDOWS:
            wait_for(lambda: self.kestro.eval(THEME_OF, label) == ["dark", "#282827"],
                     what=f"{label} to draw dark")
            # Repainted in place: the page was not loaded again.
            self.assertTrue(self.kestro.eval("return window.__sameDocument === true", label))
        self.assertEqual(self.kestro.eval("return localStorage.getItem('kestro_theme')"), "dark")

        self.restart()
        for label in WINDOWS:
            self.assertEqual(self.kestro.eval(THEME_OF, label), ["dark", "#282827"], label)

    def test_api_keys_are_stored_protected_and_still_work_after_a_restart(self):
        probe = self.kestro.invoke("protect_secret", {"plaintext": "probe"})
        if "not available yet" in probe.get("error", ""):
            self.skipTest("protect_secret is not built yet in this program: " + probe["error"])
        provider = TestProvider("--api-key", "sk-test-123")
        try:
            wait_for(lambda: self.kestro.eval(READY), what="the settings to be unlocked")
            w = self.window
            w.finish_quick_start()
            w.open_page("providers")
            w.click('.tile[data-provider="custom"]')
            w.wait("#custom-base-url")
            w.set_value("#custom-base-url", provider.base())
            w.set_value("#api-key", "sk-test-123")
            stored = lambda: json.loads(self.kestro.eval(
                "return localStorage.getItem('kestro_settings_v1')"))["apiKeys"]["custom"]
            wait_for(lambda: stored().startswith("enc:v2:"), what="the key to be protected")

            self.restart()
            wait_for(lambda: self.kestro.eval(READY), what="the settings to be unlocked")
            document = self.kestro.eval("return localStorage.getItem('kestro_settings_v1')")
            self.assertNotIn("sk-test-123", document)
            keys = json.loads(document)["apiKeys"]
            for provider_id, value in keys.items():
                self.assertTrue(value == "" or re.fullmatch(r"enc:v2:[0-9a-f]+", value),
                                f"{provider_id}: {value}")
            self.assertRegex(keys["custom"], r"^enc:v2:[0-9a-f]+$")

            w = self.window
            w.open_page("providers")
            w.click("#test-run")
            wait_for(lambda: not (w.text("#test-output") or "...").endswith("..."),
                     what="the completion")
            self.assertEqual(w.attr("#test-output", "data-tone"), "success", w.text("#test-output"))
            self.assertEqual(provider.requests_to("/chat/completions")[-1]["authorization"],
                             "Bearer sk-test-123")
        finally:
            provider.stop()


class DamagedDocumentTest(unittest.TestCase):
    """A settings document that cannot be read (a disk that filled up mid-write, a hand edit) is
    the user's only copy of every setting and of the sealed keys: it is kept, unchanged, before
    anything is written over it, and the user is told where."""

    def test_a_damaged_document_is_kept_and_reported(self):
        require_display(self)
        damaged = '{"activeProvider": "custom", "apiKeys": {"custom": "enc:v2:0badc0de'
        kestro = Kestro().wait_loaded()
        try:
            MainWindow(kestro).finish_quick_start()
            kestro.eval(f"localStorage.setItem('kestro_settings_v1', {json.dumps(damaged)}); return true;")
            home = kestro.home
            kestro.stop(keep_home=True)
            kestro = Kestro(home=home).wait_loaded()
            w = MainWindow(kestro)
            w.wait_ready()
            self.assertEqual(kestro.eval("return localStorage.getItem('kestro_settings_v1.unreadable')"),
                             damaged)
            w.wait("#settings-store-notice", what="the notice on the Dashboard")
            notice = w.text("#settings-store-notice")
            self.assertIn("The stored settings could not be read (it is not JSON", notice)
            self.assertIn('kept in local storage under "kestro_settings_v1.unreadable"', notice)
            self.assertTrue(any(line.startswith("The stored settings could not be read")
                                for line in w.log_messages()), w.log_messages())

            # The quick start of a first start comes back; finishing it writes new settings, and
            # the copy stays as it was.
            w.finish_quick_start()
            wait_for(lambda: json.loads(kestro.eval(
                "return localStorage.getItem('kestro_settings_v1')") or "null") is not None,
                what="new settings to be written")
            self.assertEqual(kestro.eval("return localStorage.getItem('kestro_settings_v1.unreadable')"),
                             damaged)
        finally:
            kestro.stop()


class LinkedDataFolderTest(unittest.TestCase):
    def test_a_data_folder_moved_elsewhere_and_linked_back_keeps_the_keys(self):
        require_display(self)
        home = tempfile.mkdtemp(prefix="kestro-it.")
        moved = os.path.join(home, "other disk", "kestro")
        os.makedirs(moved)
        os.makedirs(os.path.join(home, "data"))
        os.symlink(moved, os.path.join(home, "data", "kestro"))
        provider = TestProvider("--api-key", "sk-test-123")
        kestro = Kestro(home=home).wait_loaded()
        try:
            w = MainWindow(kestro)
            w.finish_quick_start()
            w.open_page("providers")
            w.click('.tile[data-provider="custom"]')
            w.wait("#custom-base-url")
            w.set_value("#custom-base-url", provider.base())
            w.set_value("#api-key", "sk-test-123")
            stored = lambda: json.loads(kestro.eval(
                "return localStorage.getItem('kestro_settings_v1')"))["apiKeys"]["custom"]
            wait_for(lambda: stored().startswith("enc:v2:"), what="the key to be protected")
            self.assertTrue(os.path.isfile(os.path.join(moved, "master.key")))

            kestro.stop(keep_home=True)
            kestro = Kestro(home=home).wait_loaded()
            wait_for(lambda: kestro.eval(READY), what="the settings to be unlocked")
            w = MainWindow(kestro)
            w.open_page("providers")
            self.assertEqual(w.value("#api-key"), "sk-test-123")
        finally:
            kestro.stop()
            provider.stop()


class WideUmaskTest(unittest.TestCase):
    """Started under a umask of 000, the folders holding the stored settings and the cache are
    still the user's alone: no other account may replace what is kept in them."""

    def test_the_data_and_cache_folders_are_private(self):
        require_display(self)
        before = os.umask(0)
        try:
            kestro = Kestro().wait_loaded()
        finally:
            os.umask(before)
        try:
            for folder in ("data", "data/kestro", "cache", "cache/kestro"):
                mode = os.stat(os.path.join(kestro.home, folder)).st_mode & 0o777
                self.assertEqual(mode, 0o700, f"{folder}: {oct(mode)}")
        finally:
            kestro.stop()


if __name__ == "__main__":
    unittest.main()
