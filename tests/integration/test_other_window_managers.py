"""The status pill and the review popup under a window manager other than the test session's:
IceWM focuses every window it maps, whatever the window's user time asks for, and its task bar
is a window of its own that no managed client's strut tells of."""

import shutil
import subprocess
import time
import unittest

from harness import OtherProgram, active_window, wait_for, window_frame
from private_x_session import PrivateSessionTestCase
from test_status_windows import show_review


class IceWmTest(PrivateSessionTestCase):
    window_manager = ["icewm"]

    @classmethod
    def setUpClass(cls):
        if shutil.which("icewm") is None:
            raise AssertionError("icewm is missing: scripts/install-deps.sh --with-test-tools")
        super().setUpClass()
        cls.editor = OtherProgram("kestro-it-icewm-editor", geometry="800x500+560+300")

    @classmethod
    def tearDownClass(cls):
        cls.editor.close()
        super().tearDownClass()

    def setUp(self):
        self.editor.activate()
        self.kestro.listen("overlay-start", window="overlay")

    @staticmethod
    def desktop_work_area_bottom():
        out = subprocess.run(["xprop", "-root", "_NET_WORKAREA"], capture_output=True,
                             text=True).stdout
        _, top, _, height = (int(v) for v in out.split("=")[1].split(",")[:4])
        return top + height

    def test_the_pill_sits_above_the_task_bar_and_leaves_the_focus_with_the_application(self):
        before = len(self.kestro.received("overlay-start", window="overlay"))
        self.kestro.invoke("show_overlay_window")
        overlay = self.windows["overlay"]["xid"]
        wait_for(lambda: window_frame(overlay)[4], what="overlay shown")
        # Bottom centre, 12 px above IceWM's own task bar, which no managed client's strut tells.
        bottom = self.desktop_work_area_bottom()
        self.assertLess(bottom, 1080)
        self.assertEqual(window_frame(overlay)[:4], ((1920 - 280) // 2, bottom - 96 - 12, 280, 96))
        self.kestro.wait_received("overlay-start", before + 1, window="overlay")
        time.sleep(1.0)  # IceWM hands the focus over some time after the map
        self.assertEqual(active_window(), self.editor.xid)
        self.kestro.invoke("hide_overlay_window", {"status": "ok"})
        wait_for(lambda: not window_frame(overlay)[4], what="overlay hidden")

        # Shown again, it still leaves the focus where it is.
        self.kestro.invoke("show_overlay_window")
        wait_for(lambda: window_frame(overlay)[4], what="overlay shown again")
        time.sleep(1.0)
        self.assertEqual(active_window(), self.editor.xid)
        self.kestro.invoke("hide_overlay_window", {"status": "abort"})
        wait_for(lambda: not window_frame(overlay)[4], what="overlay hidden")

    def test_the_popup_takes_the_focus_and_gives_it_back(self):
        show_review(self.kestro)
        review = self.windows["review"]["xid"]
        wait_for(lambda: active_window() == review, what="review focused")
        self.kestro.invoke("close_review_window", {"restoreHwnd": self.editor.xid},
                           window="review")
        wait_for(lambda: active_window() == self.editor.xid, what="focus back at the editor")


if __name__ == "__main__":
    unittest.main()
