"""The screen's resolution changes while Kestro runs: the next pill and popup are placed in the
new screen, above a panel at its bottom edge, and the main window, hidden to the tray from a
place the new screen does not have, comes back on it."""

import shutil
import subprocess
import unittest

from harness import KESTRO, OtherProgram, move_pointer, wait_for, window_frame, xdotool
from private_x_session import PrivateSessionTestCase
from test_status_windows import show_review

PANEL_HEIGHT = 40


def xrandr(*args):
    subprocess.run(["xrandr", *args], check=True, capture_output=True)


class ScreenResolutionChangeTest(PrivateSessionTestCase):
    @classmethod
    def setUpClass(cls):
        if shutil.which("xrandr") is None:
            raise AssertionError("xrandr is missing: scripts/install-deps.sh --with-test-tools")
        super().setUpClass()

    @classmethod
    def start_programs(cls):
        # A panel along the bottom edge: its strut reserves the bottom 40 px of the screen,
        # whatever the screen's size.
        cls.panel = OtherProgram("kestro-it-panel", geometry=f"1920x{PANEL_HEIGHT}+0+1040")
        cls.addClassCleanup(cls.panel.close)
        subprocess.run(["xprop", "-id", str(cls.panel.xid), "-f", "_NET_WM_STRUT_PARTIAL",
                        "32c", "-set", "_NET_WM_STRUT_PARTIAL",
                        f"0,0,0,{PANEL_HEIGHT},0,0,0,0,0,0,0,1919"], check=True)

    def test_pill_popup_and_main_window_follow_a_smaller_resolution(self):
        # The main window sits in the tray from a place the smaller screen does not have.
        main = self.windows["main"]["xid"]
        xdotool("windowmove", "--sync", main, 1500, 700)
        self.assertEqual(self.kestro.invoke("hide_main_window"), {"ok": None})
        wait_for(lambda: not window_frame(main)[4], what="main hidden")

        overlay = self.windows["overlay"]["xid"]
        self.kestro.invoke("show_overlay_window")
        wait_for(lambda: window_frame(overlay)[:5] == (820, 1080 - PANEL_HEIGHT - 96 - 12, 280, 96,
                                                       True), what="pill above the panel")
        self.kestro.invoke("hide_overlay_window", {"status": "abort"})
        wait_for(lambda: not window_frame(overlay)[4], what="pill hidden")

        xrandr("--newmode", "1280x720", "74.25", "1280", "1390", "1430", "1650",
               "720", "725", "730", "750")
        xrandr("--addmode", "screen", "1280x720")
        xrandr("--output", "screen", "--mode", "1280x720")
        wait_for(lambda: "1280x720 pixels" in subprocess.run(
            ["xdpyinfo"], capture_output=True, text=True).stdout, what="the new resolution")

        self.kestro.invoke("show_overlay_window")
        wait_for(lambda: window_frame(overlay)[4], what="pill shown")
        self.assertEqual(window_frame(overlay)[:4], ((1280 - 280) // 2, 720 - PANEL_HEIGHT - 96 - 12,
                                                     280, 96))
        self.kestro.invoke("hide_overlay_window", {"status": "abort"})
        wait_for(lambda: not window_frame(overlay)[4], what="pill hidden")

        # 400 + 16 + 300 reaches into the panel of the smaller screen: the popup flips above.
        move_pointer(600, 400)
        show_review(self.kestro)
        self.kestro.invoke("present_review_window", {"contentHeight": 300}, window="review")
        review = self.windows["review"]["xid"]
        wait_for(lambda: window_frame(review)[:4] == (616, 400 - 16 - 300, 420, 300),
                 what="popup above the pointer")
        self.kestro.invoke("close_review_window", window="review")

        # Shown again (a second launch brings it forward), it comes back on the screen there is.
        subprocess.run([KESTRO], env=self.kestro.environment, capture_output=True, timeout=60, check=True)
        wait_for(lambda: window_frame(main)[4], what="main shown")
        x, y, width, height, _ = window_frame(main)
        self.assertTrue(0 <= x + width // 2 < 1280 and 0 <= y + height // 2 < 720,
                        f"the main window's middle is on the screen: {x},{y} {width}x{height}")


if __name__ == "__main__":
    unittest.main()
