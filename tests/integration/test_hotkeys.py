"""Global hotkeys under the X session: a press reaches the main page as "hotkey-action", a
combination another client holds is reported, suspension releases everything, and keys
synthesised while the hotkey is still held reach the application in front."""

import subprocess
import time
import unittest

from harness import KeyHolder, KestroTestCase, OtherProgram, wait_for, xdotool

DEFAULTS = {"translateShortcut": "Ctrl+Alt+1", "popupShortcut": "Ctrl+Alt+2"}


class HotkeyTest(KestroTestCase):
    def setUp(self):
        super().setUp()
        self.kestro.listen("hotkey-action")
        self.kestro.eval("window.__received['hotkey-action'].length = 0;")
        answer = self.kestro.invoke("update_native_shortcuts", DEFAULTS)
        self.assertEqual(answer, {"ok": "Registered 5/5 shortcuts"})

    def presses(self):
        return self.kestro.received("hotkey-action")

    def test_defaults_are_armed_at_start(self):
        out = self.kestro.stdout()
        for name, text in (("Translate", "Ctrl+Alt+1"), ("Popup", "Ctrl+Alt+2"),
                           ("Refine", "Ctrl+Alt+3"), ("Voice", "Ctrl+Alt+4"),
                           ("Undo", "Ctrl+Alt+Z")):
            self.assertIn(f"[Kestro Backend] Registered {name} Shortcut: {text}\n", out)
        self.assertIn("[Kestro Backend] 5/5 shortcuts armed\n", out)

    def test_a_press_gives_one_log_line_and_one_event(self):
        before = self.kestro.stdout().count("[Kestro Hotkey Triggered] Action: translate\n")
        xdotool("key", "ctrl+alt+1")
        self.assertEqual(self.kestro.wait_received("hotkey-action", 1), ["translate"])
        time.sleep(0.3)  # a release must not send a second event
        self.assertEqual(self.presses(), ["translate"])
        self.assertEqual(
            self.kestro.stdout().count("[Kestro Hotkey Triggered] Action: translate\n"), before + 1)

    def test_each_action_and_whatever_the_lock_keys(self):
        for keys, action in (("ctrl+alt+2", "popup"), ("ctrl+alt+z", "undo")):
            xdotool("key", keys)
            self.assertEqual(self.kestro.wait_received("hotkey-action", 1)[-1], action)
            self.kestro.eval("window.__received['hotkey-action'].length = 0;")
        for lock in ("Num_Lock", "Caps_Lock"):
            xdotool("key", lock)
            try:
                xdotool("key", "ctrl+alt+4")
                self.assertEqual(self.kestro.wait_received("hotkey-action", 1), ["voice"], lock)
                self.kestro.eval("window.__received['hotkey-action'].length = 0;")
            finally:
                xdotool("key", lock)

    def test_a_combination_held_by_another_client_is_reported(self):
        # While Kestro holds it, nobody else can take it.
        refused = KeyHolder("3", KeyHolder.ControlMask | KeyHolder.Mod1Mask)
        refused.release()
        self.assertFalse(refused.held)
        self.kestro.invoke("set_shortcuts_suspended", {"suspended": True})
        holder = KeyHolder("3", KeyHolder.ControlMask | KeyHolder.Mod1Mask)
        self.assertTrue(holder.held)
        try:
            answer = self.kestro.invoke("update_native_shortcuts", DEFAULTS)
            self.assertEqual(answer, {"ok": "Registered 4/5 shortcuts. Failed: "
                                            "Refine=Ctrl+Alt+3 (taken by another app)"})
            self.assertIn("[Kestro Backend] Failed Refine Shortcut Ctrl+Alt+3: ",
                          self.kestro.stdout())
        finally:
            holder.release()

    def test_suspended_presses_reach_nobody_until_resumed(self):
        self.assertEqual(self.kestro.invoke("set_shortcuts_suspended", {"suspended": True}),
                         {"ok": None})
        # Released at the X server: another client can take the combination now.
        holder = KeyHolder("1", KeyHolder.ControlMask | KeyHolder.Mod1Mask)
        holder.release()
        self.assertTrue(holder.held)
        xdotool("key", "ctrl+alt+1")
        time.sleep(0.5)
        self.assertEqual(self.presses(), [])
        self.assertEqual(self.kestro.invoke("set_shortcuts_suspended", {"suspended": False}),
                         {"ok": None})
        self.assertIn("[Kestro Backend] Global shortcuts restored\n", self.kestro.stdout())
        xdotool("key", "ctrl+alt+1")
        self.assertEqual(self.kestro.wait_received("hotkey-action", 1), ["translate"])

    def test_keys_synthesised_while_the_hotkey_is_held_reach_the_application(self):
        reader = OtherProgram("kestro-it-key-reader", geometry="300x200+100+100")
        try:
            reader.activate()
            xdotool("keydown", "ctrl+alt+1")
            try:
                self.kestro.wait_received("hotkey-action", 1)
                xdotool("keyup", "ctrl+alt")
                # The hotkey's own key is still down: without the grab ended, the server would
                # send this key to Kestro.
                xdotool("key", "x")
            finally:
                xdotool("keyup", "1")
            wait_for(lambda: "(keysym 0x78, x)" in reader.output(), what="x at the reader")
        finally:
            reader.close()

    def test_a_held_hotkey_fires_once_until_released(self):
        # Held down, the key repeats as presses (about 25 a second here); only the user's press
        # counts. Undo is held: with nothing to undo, its runs send no keys of their own.
        xdotool("keydown", "ctrl+alt+z")
        try:
            self.assertEqual(self.kestro.wait_received("hotkey-action", 1), ["undo"])
            time.sleep(1.5)  # the server's repeat starts after 660 ms
        finally:
            xdotool("keyup", "z")
            xdotool("keyup", "ctrl+alt")
        # Released, the next press counts again.
        xdotool("key", "ctrl+alt+z")
        xdotool("key", "ctrl+alt+2")
        wait_for(lambda: "popup" in self.presses(), what="popup")
        self.assertEqual(self.presses(), ["undo", "undo", "popup"])

    def press_until(self, keys, action, timeout=15.0):
        """Presses keys until action arrives: a layout change regrabs the keys a moment later."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            xdotool("key", keys)
            try:
                wait_for(lambda: action in self.presses(), timeout=1.5, what=action)
                return
            except AssertionError:
                continue
        self.fail(f"{keys} never sent {action}: {self.presses()}\n{self.kestro.last_lines()}")

    def test_a_combination_stays_on_its_key_whatever_the_layout(self):
        # Ctrl+Alt+Z is the key right of Left Shift on a US keyboard, as the recorder names keys
        # by position. Each layout prints another letter on it, and prints Z somewhere else.
        self.assertEqual(self.kestro.invoke("update_native_shortcuts",
                                            {**DEFAULTS, "refineShortcut": "Ctrl+Alt+Home"}),
                         {"ok": "Registered 5/5 shortcuts"})
        layouts = (
            (("de",), "y", "z"),
            (("fr",), "w", "z"),
            (("ru",), "Cyrillic_ya", None),
            (("us", "-variant", "dvorak"), "semicolon", "z"),
        )
        try:
            for layout, at_position, elsewhere in layouts:
                with self.subTest(layout=" ".join(layout)):
                    self.kestro.eval("window.__received['hotkey-action'].length = 0;")
                    subprocess.run(["setxkbmap", *layout], check=True)
                    self.press_until(f"ctrl+alt+{at_position}", "undo")
                    self.kestro.eval("window.__received['hotkey-action'].length = 0;")
                    if elsewhere:
                        xdotool("key", f"ctrl+alt+{elsewhere}")
                    xdotool("key", f"ctrl+alt+{at_position}")
                    # Presses arrive in order: once refine is in, any earlier one is too.
                    xdotool("key", "ctrl+alt+Home")
                    wait_for(lambda: "refine" in self.presses(), what="refine")
                    self.assertEqual(self.presses(), ["undo", "refine"])
        finally:
            subprocess.run(["setxkbmap", "us"], check=True)


if __name__ == "__main__":
    unittest.main()
