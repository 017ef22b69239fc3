"""The main window in the real program: the quick-start guide on a first start only, settings
changed on the pages surviving a restart, the Providers page against the local test server, and
a hotkey recorded in the Shortcuts page taking over from the old one."""

import shutil
import subprocess
import tempfile
import time
import unittest

from harness import Kestro, OtherProgram, TestProvider, require_display, wait_for, xdotool
from main_window import MainWindow
from update_host import OfferedUpdate


class RestartingTestCase(unittest.TestCase):
    env = None

    def setUp(self):
        require_display(self)
        self.kestro = Kestro(env=self.env).wait_loaded()
        self.window = MainWindow(self.kestro)

    def tearDown(self):
        self.kestro.stop()

    def restart(self):
        home = self.kestro.home
        self.kestro.stop(keep_home=True)
        self.kestro = Kestro(home=home, env=self.env).wait_loaded()
        self.window = MainWindow(self.kestro)


class QuickStartTest(RestartingTestCase):
    def test_first_start_guides_the_user_once(self):
        w = self.window
        w.wait("#onboarding", what="the quick-start dialog")
        self.assertEqual(w.text("#onboarding h2"), "Translate anything, where you type.")
        self.assertEqual(w.attr("#onboarding-steps", "aria-label"), "Step 1 of 3")
        w.click("#onboarding-next")
        w.wait('#onboarding [data-step="2"]')
        w.click('#onboarding .tile[data-provider="openai"]')
        self.assertNotIn("free tier", w.text("#onboarding"))
        w.click('#onboarding .tile[data-provider="groq"]')
        self.assertIn("Groq has a free tier and very fast responses, a good place to start.",
                      w.text("#onboarding"))

        w.focus("#onboarding-key")
        xdotool("type", "--delay", "20", "gsk-test-key")
        wait_for(lambda: w.value("#onboarding-key") == "gsk-test-key", what="the typed key")

        def stored_key():
            stored = w.settings().get("apiKeys", {}).get("groq", "")
            if not stored.startswith("enc:v2:"):
                return None
            return self.kestro.invoke("unprotect_secret", {"hex": stored[len("enc:v2:"):]}).get("ok")
        wait_for(lambda: stored_key() == "gsk-test-key", what="the key to be stored encrypted")
        self.assertNotIn("gsk-test-key", w.eval("return localStorage.getItem('kestro_settings_v1')"))

        w.click("#onboarding-next")
        w.wait('#onboarding [data-step="3"]')
        self.assertEqual(w.texts("#onboarding .kbd"), ["Ctrl+Alt+1", "Ctrl+Alt+2", "Ctrl+Alt+3"])
        w.click("#onboarding-finish")
        wait_for(lambda: not w.exists("#onboarding"), what="the dialog to close")
        self.assertIs(w.settings()["hasCompletedOnboarding"], True)

        self.restart()
        w = self.window
        w.open_page("providers")
        # The decrypted key in the field proves the start-up unlock is over, so the dialog
        # would have opened by now.
        wait_for(lambda: w.value("#api-key") == "gsk-test-key", what="the unlocked key, not "
                 + repr(w.value("#api-key")) + " " + repr(w.settings().get("apiKeys")))
        self.assertFalse(w.exists("#onboarding"))

    def test_a_built_in_provider_chosen_in_the_guide_ends_an_active_preset(self):
        w = self.window
        w.finish_quick_start()
        w.open_page("providers")
        w.click('.tile[data-provider="custom"]')
        w.wait("#new-custom-card")
        w.set_value("#preset-name", "Local")
        w.set_value("#custom-base-url", "http://127.0.0.1:11434/v1")
        w.click("#save-preset")
        wait_for(lambda: w.settings().get("activeCustomPresetId"), what="the preset")
        w.open_page("language")
        w.click("#open-guide")
        w.wait("#onboarding-next")
        w.click("#onboarding-next")
        w.click('#onboarding .tile[data-provider="gemini"]')
        w.click("#onboarding-next")
        w.click("#onboarding-finish")
        wait_for(lambda: not w.exists("#onboarding"), what="the dialog to close")
        stored = w.settings()
        self.assertEqual((stored["activeProvider"], stored["activeCustomPresetId"]), ("gemini", None))
        self.assertEqual(w.text("#active-provider-name"), "Gemini")


class SettingsSurviveRestartTest(RestartingTestCase):
    # A build that checks for updates, so that the Updates card has its schedule to change; its
    # host has nothing newer, so nothing is offered or logged.
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="kestro-it-settings.")
        cls.update = OfferedUpdate(cls.work, version="0.0.1", program="/bin/true")
        cls.env = cls.update.env()

    @classmethod
    def tearDownClass(cls):
        cls.update.stop()
        shutil.rmtree(cls.work, ignore_errors=True)

    def test_each_page_stores_its_changes(self):
        w = self.window
        w.finish_quick_start()

        w.set_value('select[aria-label="Target language"]', "Japanese")
        w.open_page("providers")
        w.click('.tile[data-provider="openai"]')
        w.set_value("#model-name", "gpt-test")
        w.open_page("prompts")
        w.click('button[role="switch"]')
        w.set_value("#prompt-translate textarea", "Translate into {{ targetLang }}.")
        w.wait("#prompt-translate .alert", what="the target-language warning")
        w.open_page("shortcuts")
        w.set_value("#undo-expiry", "30")
        w.open_page("language")
        w.click('button[role="switch"][aria-label="Clean up punctuation"]')
        w.click('.seg button[data-value="0"]')
        w.click('.seg button[data-value="dark"]')
        expected = {
            "targetLang": "Japanese",
            "activeProvider": "openai",
            "undoExpiryMinutes": 30,
            "cleanPunctuation": False,
            "updateCheckHours": 0,
        }
        wait_for(lambda: all(w.settings().get(k) == v for k, v in expected.items()),
                 what="every change to be stored")

        self.restart()
        w = self.window
        w.finish_quick_start()
        stored = w.settings()
        for key, value in expected.items():
            self.assertEqual(stored[key], value, key)
        self.assertEqual(stored["models"]["openai"], "gpt-test")
        self.assertEqual(stored["prompts"], {"useCustom": True, "translate": "Translate into {{ targetLang }}."})
        self.assertEqual(w.eval("return document.documentElement.dataset.theme"), "dark")
        self.assertEqual(w.value('select[aria-label="Target language"]'), "Japanese")
        self.assertEqual(w.text("#active-provider-name"), "OpenAI")
        self.assertEqual(w.text("#active-model"), "gpt-test")
        w.open_page("language")
        self.assertEqual(
            w.attr('button[role="switch"][aria-label="Clean up punctuation"]', "aria-checked"), "false")
        self.assertEqual(w.attr('.seg button[data-value="0"]', "aria-pressed"), "true")
        w.open_page("shortcuts")
        self.assertEqual(w.value("#undo-expiry"), "30")


    def test_a_refused_start_at_login_is_shown_and_the_switch_follows_the_system(self):
        w = self.window
        w.finish_quick_start()
        w.open_page("language")
        switch = 'button[role="switch"][aria-label="Start at log-in"]'
        answer = self.kestro.invoke("autostart.enable")
        if "error" not in answer:
            self.skipTest("the log-in launch service works in this program: " + repr(answer))
        self.kestro.invoke("autostart.disable")
        w.click(switch)
        w.wait("#login-problem", what="the failure")
        self.assertEqual(w.text("#login-problem"), "Could not enable Start at log-in: " + answer["error"])
        self.assertEqual(w.attr(switch, "aria-checked"), "false")
        self.assertIs(w.settings()["startAtLogin"], False)
        w.open_page("dashboard")
        self.assertIn("Could not enable Start at log-in: " + answer["error"], w.log_messages())

    def test_a_pasted_prompt_of_100000_characters_is_noted_and_the_page_stays_usable(self):
        w = self.window
        w.finish_quick_start()
        w.open_page("prompts")
        w.click('button[role="switch"]')
        w.set_value("#prompt-translate textarea", "{{targetLang}} " + "x" * 100_000)
        w.wait("#prompt-translate [data-tone=warning]", what="the length note")
        self.assertIn("100,015 characters long", w.text("#prompt-translate [data-tone=warning]"))
        self.assertEqual(w.text("#prompt-translate .prompt-count"), "100015 chars")
        self.assertEqual(len(w.settings()["prompts"]["translate"]), 100_015)
        w.click("#prompt-translate .prompt-reset")
        wait_for(lambda: "translate" not in w.settings()["prompts"], what="the reset")
        self.assertFalse(w.exists("#prompt-translate [data-tone=warning]"))


class ProvidersPageTest(RestartingTestCase):
    @classmethod
    def setUpClass(cls):
        cls.provider = TestProvider()
        # Groq's fixed base is answered by the test server in its model-timing mode.
        cls.env = {"KESTRO_TEST_URL_MAP": "https://api.groq.com/openai/v1=" + cls.provider.base("latency")}

    @classmethod
    def tearDownClass(cls):
        cls.provider.stop()

    def setUp(self):
        super().setUp()
        self.window.finish_quick_start()
        self.window.open_page("providers")

    def use_custom(self, base):
        w = self.window
        w.click('.tile[data-provider="custom"]')
        w.wait("#custom-base-url")
        w.set_value("#custom-base-url", base)

    def test_a_groq_refresh_times_every_model_and_lists_the_silent_one_last(self):
        w = self.window
        w.set_value("#api-key", "gsk-test")
        w.click("#fetch-models")
        wait_for(lambda: w.exists("#fastest-note") and not w.exists("#models-timing"), timeout=30,
                 what="the timing to end (the silent model after its 8 s limit)")
        options = w.texts("#model-select option")
        self.assertEqual(len(options), 3, options)
        self.assertRegex(options[0], r"^test-model  ·  \d+ ms$")
        self.assertRegex(options[1], r"^test-model-large  ·  \d+ ms$")
        self.assertEqual(options[2], "test-model-silent  ·  no response")
        self.assertRegex(w.text("#fastest-note"), r"^Fastest from this computer: test-model · \d+ ms$")
        stored = w.settings()
        self.assertEqual(stored["cachedModelLists"]["groq"],
                         ["test-model", "test-model-large", "test-model-silent"])
        self.assertEqual(stored["models"]["groq"], "test-model")
        w.open_page("dashboard")
        messages = w.log_messages()
        self.assertIn("Fetched 3 models for 'GROQ'", messages)
        self.assertTrue(any(m.startswith("Fastest model: test-model (") for m in messages), messages)

    def test_a_refused_key_is_shown_and_the_list_kept(self):
        w = self.window
        self.use_custom(self.provider.base("401"))
        before = w.settings()["cachedModelLists"]["custom"]
        w.click("#fetch-models")
        wait_for(lambda: w.exists("#model-error"), what="the refresh to fail")
        self.assertEqual(w.text("#model-error"), "The API key was refused. Check the key above, then refresh.")
        self.assertEqual(w.settings()["cachedModelLists"]["custom"], before)

    def test_try_it_translates_with_the_stored_settings(self):
        w = self.window
        self.use_custom(self.provider.base())
        w.click("#test-run")
        wait_for(lambda: (w.text("#test-output") or "").startswith("[test reply]"), timeout=20,
                 what="the translation")
        self.assertEqual(w.text("#test-output"), "[test reply] Hello world! Kestro instant translator test.")
        self.assertEqual(w.attr("#test-output", "data-tone"), "success")

    def test_bad_input_is_explained_and_not_stored(self):
        w = self.window
        w.set_value("#api-key", "gsk-good")
        wait_for(lambda: w.settings()["apiKeys"]["groq"].startswith("enc:v2:"), what="the key")
        stored_key = w.settings()["apiKeys"]["groq"]
        # (A line break pasted into the one-line field is dropped by the field itself.)
        w.set_value("#api-key", "gsk-first gsk-second")
        w.wait(".field-error", what="the key message")
        self.assertIn("no spaces or line breaks", w.text(".field-error"))
        self.assertEqual(w.settings()["apiKeys"]["groq"], stored_key)

        self.use_custom("ftp://example.com/v1")
        w.set_value("#preset-name", "Odd")
        w.click("#save-preset")
        wait_for(lambda: "http://" in (w.text("#new-custom-card [role=alert]") or ""), what="the URL message")
        self.assertEqual(w.settings().get("savedCustomProviders", []), [])

    def test_a_saved_preset_can_be_chosen_and_deleted(self):
        w = self.window
        self.use_custom(self.provider.base())
        w.set_value("#custom-model", "test-model")
        w.set_value("#preset-name", "Test server")
        w.click("#save-preset")
        w.wait(".tile[data-preset]", what="the preset tile")
        self.assertEqual(w.attr(".tile[data-preset]", "aria-pressed"), "true")
        self.assertEqual(w.text(".tile[data-preset] .tile-note"), "Custom · test-model")
        w.click('.tile[data-provider="openai"]')
        w.click(".tile[data-preset]")
        stored = w.settings()
        self.assertEqual(stored["customBaseUrls"]["custom"], self.provider.base())
        self.assertEqual(stored["models"]["custom"], "test-model")
        w.click(".tile-remove")
        wait_for(lambda: not w.exists(".tile[data-preset]"), what="the preset to go")
        stored = w.settings()
        self.assertEqual((stored["activeProvider"], stored["activeCustomPresetId"]), ("groq", None))


RELEASED = "[Kestro Backend] Global shortcuts released for recording\n"
RESTORED = "[Kestro Backend] Global shortcuts restored\n"


class ShortcutRecorderTest(RestartingTestCase):
    def setUp(self):
        super().setUp()
        self.window.finish_quick_start()
        self.kestro.listen("hotkey-action")
        self.window.open_page("shortcuts")

    def presses(self):
        return self.kestro.received("hotkey-action")

    def count(self, line):
        return self.kestro.stdout().count(line)

    def start_recording(self, key):
        w = self.window
        released = self.count(RELEASED)
        w.focus(f'[data-shortcut="{key}"] .kbd-button')
        w.click(f'[data-shortcut="{key}"] .kbd-button')
        wait_for(lambda: w.attr(f'[data-shortcut="{key}"] .kbd-button', "data-recording") == "true",
                 what="the recording")
        wait_for(lambda: self.count(RELEASED) > released, what="the hotkeys to be released")

    def actions_from_another_window(self, *keys, restored_above=None):
        """The hotkey actions that the key presses start while another program is in front;
        with restored_above, once the hotkeys have been restored after that count."""
        reader = OtherProgram("kestro-it-recorder", geometry="300x200+100+100")
        try:
            reader.activate()
            if restored_above is not None:
                wait_for(lambda: self.count(RESTORED) > restored_above, what="the hotkeys to come back")
            self.kestro.eval("window.__received['hotkey-action'].length = 0; return true;")
            for combination in keys:
                xdotool("key", combination)
            wait_for(lambda: self.presses(), what="a hotkey action")
            time.sleep(0.5)  # room for a press that should not count
            return self.presses()
        finally:
            reader.close()

    def test_a_recorded_hotkey_replaces_the_old_one(self):
        w = self.window
        self.start_recording("translateReplace")
        restored = self.count(RESTORED)
        xdotool("key", "shift+a")
        wait_for(lambda: "A global hotkey needs Ctrl, Alt or Super — keep recording"
                 in (w.text('[data-shortcut="translateReplace"] [role=alert]') or ""),
                 what="the refusal beside the row")
        xdotool("key", "ctrl+alt+7")
        wait_for(lambda: w.settings().get("shortcuts", {}).get("translateReplace") == "Ctrl+Alt+7",
                 what="the new combination to be stored")
        self.assertEqual(w.text('[data-shortcut="translateReplace"] .kbd-button'), "Ctrl+Alt+7")
        wait_for(lambda: "[Kestro Backend] Registered Translate Shortcut: Ctrl+Alt+7\n" in self.kestro.stdout(),
                 what="the new hotkey to be armed")
        self.assertGreater(self.count(RESTORED), restored)
        self.assertEqual(self.actions_from_another_window("ctrl+alt+1", "ctrl+alt+7"), ["translate"])

    def test_a_hotkey_recorded_under_another_layout_fires_for_the_key_pressed(self):
        # On a German keyboard the key printing Z sits where a US keyboard has Y: the recorder
        # names it by its position, and the hotkey must then fire for that same key.
        w = self.window
        subprocess.run(["setxkbmap", "de"], check=True)
        try:
            self.start_recording("translateReplace")
            restored = self.count(RESTORED)
            xdotool("key", "ctrl+alt+z")
            wait_for(lambda: w.settings().get("shortcuts", {}).get("translateReplace") == "Ctrl+Alt+Y",
                     what="the key's position to be stored")
            wait_for(lambda: "[Kestro Backend] Registered Translate Shortcut: Ctrl+Alt+Y\n"
                     in self.kestro.stdout(), what="the new hotkey to be armed")
            self.assertEqual(self.actions_from_another_window("ctrl+alt+z", restored_above=restored),
                             ["translate"])
        finally:
            subprocess.run(["setxkbmap", "us"], check=True)

    def test_a_combination_with_altgr_is_refused_not_saved_without_it(self):
        # The right Alt is AltGr on a German keyboard: the page sees Ctrl and Q but no Alt, and a
        # hotkey saved as Ctrl+Q would not fire for Ctrl+AltGr+Q.
        w = self.window
        subprocess.run(["setxkbmap", "de"], check=True)
        try:
            self.start_recording("translateReplace")
            subprocess.run(["xdotool", "keydown", "Control_L", "keydown", "108", "key", "q",
                            "keyup", "108", "keyup", "Control_L"], check=True)
            wait_for(lambda: "'AltRight' can't be used in a global hotkey"
                     in (w.text('[data-shortcut="translateReplace"] [role=alert]') or ""),
                     what="the refusal beside the row")
            self.assertEqual(w.attr('[data-shortcut="translateReplace"] .kbd-button', "data-recording"),
                             "true")
            xdotool("key", "ctrl+alt+q")
            wait_for(lambda: w.settings().get("shortcuts", {}).get("translateReplace") == "Ctrl+Alt+Q",
                     what="the combination pressed without AltGr to be stored")
        finally:
            subprocess.run(["setxkbmap", "us"], check=True)

    def test_the_super_key_records_as_super(self):
        """WebKitGTK sets no meta flag while Super is held; the recorder still sees the key."""
        w = self.window
        self.start_recording("undoReplace")
        restored = self.count(RESTORED)
        xdotool("key", "super+F9")
        wait_for(lambda: w.settings().get("shortcuts", {}).get("undoReplace") == "Super+F9",
                 what="Super+F9 to be stored")
        wait_for(lambda: "[Kestro Backend] Registered Undo Shortcut: Super+F9\n" in self.kestro.stdout(),
                 what="the new hotkey to be armed")
        self.assertEqual(self.actions_from_another_window("super+F9", restored_above=restored), ["undo"])

    def test_escape_cancels_and_gives_the_hotkeys_back(self):
        w = self.window
        self.start_recording("popupReview")
        restored = self.count(RESTORED)
        xdotool("key", "ctrl+Escape")
        wait_for(lambda: w.attr('[data-shortcut="popupReview"] .kbd-button', "data-recording") == "false",
                 what="the recording to end")
        wait_for(lambda: self.count(RESTORED) > restored, what="the hotkeys to come back")
        self.assertEqual(w.settings().get("shortcuts", {}).get("popupReview", "Ctrl+Alt+2"), "Ctrl+Alt+2")
        self.assertEqual(self.actions_from_another_window("ctrl+alt+2"), ["popup"])
        w.open_page("dashboard")
        self.assertIn("Cancelled hotkey recording", w.log_messages())

    def test_hiding_the_window_to_the_tray_ends_a_recording(self):
        self.start_recording("voiceInput")
        restored = self.count(RESTORED)
        self.window.click("#hide-to-tray")
        wait_for(lambda: not self.kestro.windows()["main"]["visible"], what="the window to hide")
        wait_for(lambda: self.count(RESTORED) > restored, what="the hotkeys to come back")

    def test_leaving_the_window_ends_a_recording(self):
        self.start_recording("refineReplace")
        restored = self.count(RESTORED)
        self.assertEqual(self.actions_from_another_window("ctrl+alt+3", restored_above=restored), ["refine"])
        self.assertEqual(self.window.attr('[data-shortcut="refineReplace"] .kbd-button', "data-recording"),
                         "false")


class VoicePlaceTest(RestartingTestCase):
    def test_the_voice_hotkey_opens_the_voice_dialog_and_it_closes(self):
        w = self.window
        w.finish_quick_start()
        reader = OtherProgram("kestro-it-voice", geometry="300x200+100+100")
        try:
            reader.activate()
            xdotool("key", "ctrl+alt+4")
            # Without a microphone the dialog closes by itself and logs why.
            wait_for(lambda: w.exists("#voice-dialog") or "Microphone access error" in w.text("body"),
                     what="the voice dialog")
        finally:
            reader.close()
        # It may have closed meanwhile: click only what is there.
        w.eval("document.querySelector('#voice-cancel')?.click(); return true")
        wait_for(lambda: not w.exists("#voice-dialog"), what="it to close")


if __name__ == "__main__":
    unittest.main()
