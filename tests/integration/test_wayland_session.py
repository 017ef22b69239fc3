"""Kestro in a Wayland session: an X11 program beside native Wayland windows, through weston's
XWayland. X11 applications are worked in as on an X11 desktop; with a Wayland window in front,
where X11 can neither read nor type, a run leaves the clipboard and the document alone and says
why. Skipped where weston is not installed."""

import subprocess
import unittest

from desktop_programs import Editor, clipboard
from harness import active_window, end_process, wait_for
from pipeline_driver import ENDINGS, PipelineTestCase
from weston_session import WestonSession

UNREACHABLE = ("No window that Kestro can reach has the keyboard focus — in a Wayland session "
               "Kestro works only in X11 (XWayland) applications. Nothing was copied or pasted.")


def keyboard_focus():
    """The X input focus as xdpyinfo tells it ("None", "PointerRoot" or "window 0x…")."""
    out = subprocess.run(["xdpyinfo"], capture_output=True, text=True).stdout
    line = next((l for l in out.splitlines() if l.strip().startswith("focus:")), "")
    return line.split(":", 1)[1].split(",")[0].strip()


class WaylandSessionTest(PipelineTestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = WestonSession().__enter__()
        cls.addClassCleanup(cls.session.__exit__, None, None, None)
        super().setUpClass()

    @classmethod
    def kestro_env(cls):
        return {"WAYLAND_DISPLAY": cls.session.wayland_display}

    # weston activates every normal window it maps, whatever its input hint says: the status pill
    # once took the focus from the editor, and every hotkey run found Kestro's own pill in front.
    def test_a_hotkey_run_in_an_x11_editor_replaces_the_selection_and_undo_restores_it(self):
        editor = Editor("wayland-session", "The quick brown fox")
        try:
            wait_for(lambda: active_window() == editor.xid, what="the editor in front")
            editor.select_last_words(2)
            lines, pill = self.driver.press("ctrl+alt+1")
            self.assertIn(f"Step 1: Captured target window = {editor.xid}", lines)
            self.assertEqual(lines[-1], "Replaced (TRANSLATE): 'brown fox' -> '[test reply] brown fox'")
            self.assertEqual(pill[-1][0], "overlay-done")
            self.assertEqual(editor.text(), "The quick [test reply] brown fox")

            lines, _ = self.driver.press("ctrl+alt+z")
            self.assertEqual(lines[-1], "Undo: original text restored")
            self.assertEqual(editor.text(), "The quick brown fox")
        finally:
            editor.close()

    # X11 sees no Wayland window: the X input focus is on none while one is in front. A run
    # (started from the Dashboard, as a hotkey never reaches Kestro there) once cleared the
    # clipboard, which weston shares with Wayland windows, and blamed a missing selection.
    def test_with_a_wayland_window_in_front_a_run_leaves_the_clipboard_and_says_why(self):
        terminal = subprocess.Popen(["weston-terminal"], env=self.session.wayland_env(),
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_for(lambda: keyboard_focus() == "None", timeout=30,
                     what="the Wayland window in front")
            subprocess.run(["xclip", "-selection", "clipboard"], input=b"copied by the user",
                           check=True)
            wait_for(lambda: clipboard() == "copied by the user", what="the user's copy")
            mark = self.driver.mark()
            pill_before = len(self.driver.pill())
            self.kestro.eval("document.querySelector('#run-replace .run-button').click(); return true;")
            wait_for(lambda: self.driver.busy() == "no" and any(
                event[0] in ENDINGS for event in self.driver.pill()[pill_before:]),
                timeout=30, what="the run to end")
            lines = self.driver.lines_since(mark)
            self.assertIn("Step 1: Captured target window = 0", lines)
            self.assertEqual(lines[-1], UNREACHABLE)
            self.assertEqual(clipboard(), "copied by the user")
        finally:
            end_process(terminal)


if __name__ == "__main__":
    unittest.main()
