"""What the pages keep in their shared storage, across a restart of the program: the window
theme every window follows, and API keys kept only in protected form."""

import json
import re
import unittest

from harness import Kestro, TestProvider, require_display, wait_for

READY = "return document.querySelector('.try-panel')?.dataset.ready === 'yes'"
SET_FIELD = """
const field = document.getElementById(ID);
field.value = VALUE;
field.dispatchEvent(new Event('change', {bubbles: true}));
return true;
"""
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

    def set_field(self, field_id, value):
        self.kestro.eval(SET_FIELD.replace("ID", json.dumps(field_id))
                         .replace("VALUE", json.dumps(value)))

    def test_a_theme_change_repaints_the_other_windows_live_and_survives_a_restart(self):
        for label in WINDOWS:
            self.assertEqual(self.kestro.eval(THEME_OF, label), ["light", "#ffffff"], label)
            self.kestro.eval("window.__sameDocument = true; return true;", label)
        self.kestro.eval("document.getElementById('theme-toggle').click(); return true;")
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
            self.set_field("try-provider", "custom")
            wait_for(lambda: self.kestro.eval("return !!document.getElementById('try-base')"),
                     what="the base URL field")
            self.set_field("try-base", provider.base())
            self.set_field("try-key", "sk-test-123")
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

            self.kestro.eval("document.getElementById('try-run').click(); return true;")
            wait_for(lambda: self.kestro.eval(
                "return ['done', 'error'].includes("
                "document.getElementById('try-output').dataset.state)"), what="the completion")
            self.assertEqual(self.kestro.eval(
                "return document.getElementById('try-output').dataset.state"), "done")
            self.assertEqual(provider.requests_to("/chat/completions")[-1]["authorization"],
                             "Bearer sk-test-123")
        finally:
            provider.stop()


if __name__ == "__main__":
    unittest.main()
