"""Several desktops and a full-screen window: the status pill shows on the desktop the user is on
and above a full-screen window that keeps the focus, and a paste never lands in a window of the
desktop the user switched to while the target waits on another."""

import subprocess
import unittest

from desktop_programs import Editor
from harness import (KestroTestCase, active_window, end_process, wait_for, window_frame,
                     xdotool)


def root_child_of(xid: int) -> int:
    """The child of the root window that holds the window (its frame, when it has one)."""
    current = xid
    while True:
        out = subprocess.run(["xwininfo", "-tree", "-id", str(current)], capture_output=True,
                             text=True, check=True).stdout
        parent_line = next(l for l in out.splitlines() if "Parent window id:" in l)
        if "(the root window)" in parent_line:
            return current
        current = int(parent_line.split(":")[1].split()[0], 16)


def stacking_top_first():
    """The root window's children, the topmost first."""
    out = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True,
                         check=True).stdout
    return [int(line.split()[0], 16) for line in out.splitlines()
            if line.strip().startswith("0x")]


class DesktopsTest(KestroTestCase):
    def setUp(self):
        super().setUp()
        xdotool("set_num_desktops", 4)
        self.addCleanup(xdotool, "set_num_desktops", 1)
        self.addCleanup(xdotool, "set_desktop", 0)
        self.windows = self.kestro.windows()

    def show_pill(self):
        self.assertEqual(self.kestro.invoke("show_overlay_window"), {"ok": None})
        self.addCleanup(self.kestro.invoke, "hide_overlay_window", {"status": "abort"})
        overlay = self.windows["overlay"]["xid"]
        wait_for(lambda: window_frame(overlay)[4], what="the pill on the desktop in front")
        return overlay

    def test_the_pill_shows_on_the_desktop_in_front_while_the_main_window_is_on_another(self):
        main = self.windows["main"]["xid"]
        wait_for(lambda: window_frame(main)[4], what="the main window shown")
        self.assertEqual(xdotool("get_desktop_for_window", main), "0")
        xdotool("set_desktop", 2)
        wait_for(lambda: xdotool("get_desktop") == "2", what="the third desktop")
        self.show_pill()

    def test_the_pill_shows_above_a_full_screen_window_that_keeps_the_focus(self):
        terminal = subprocess.Popen(["xterm", "-fullscreen", "-T", "kestro-it-full-screen"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(end_process, terminal)
        xid = int(wait_for(lambda: subprocess.run(
            ["xdotool", "search", "--name", "^kestro-it-full-screen$"], capture_output=True,
            text=True).stdout.split()[0:1] or None, what="the full-screen terminal")[0])
        xdotool("windowactivate", "--sync", xid)
        wait_for(lambda: "_NET_WM_STATE_FULLSCREEN" in subprocess.run(
            ["xprop", "-id", str(xid), "_NET_WM_STATE"], capture_output=True, text=True).stdout,
            what="the terminal full screen")
        overlay = self.show_pill()
        self.assertEqual(active_window(), xid)
        pill, terminal_frame = root_child_of(overlay), root_child_of(xid)
        stack = stacking_top_first()
        self.assertLess(stack.index(pill), stack.index(terminal_frame),
                        "the pill is beneath the full-screen terminal")


class PasteAcrossDesktopsTest(KestroTestCase):
    def test_a_paste_for_a_target_left_on_another_desktop_types_into_no_other_window(self):
        xdotool("set_num_desktops", 4)
        self.addCleanup(xdotool, "set_num_desktops", 1)
        self.addCleanup(xdotool, "set_desktop", 0)
        target = Editor("left-behind", "alpha beta")
        self.addCleanup(target.close)
        target.activate()
        target.select_last_words(1)
        self.assertEqual(self.kestro.invoke("capture_selected_text_from_app", {"selectAllIfEmpty": False}),
                         {"ok": {"text": "beta", "selectedAll": False}})
        # The user goes on in another editor on another desktop while the run streams.
        xdotool("set_desktop", 2)
        wait_for(lambda: xdotool("get_desktop") == "2", what="the third desktop")
        other = Editor("in-front", "other document")
        self.addCleanup(other.close)
        other.activate()
        answer = self.kestro.invoke("write_and_paste_to_app", {
            "targetHwnd": target.xid, "text": "GAMMA", "undoOriginal": "beta"})
        other.activate()
        self.assertEqual(other.text(), "other document")
        # A window manager that takes the user to the target's desktop lets it paste there
        # (xfwm4); one that keeps the target where it is (openbox) makes the paste fail.
        if answer == {"ok": True}:
            target.activate()
            self.assertEqual(target.text(), "alpha GAMMA")
        else:
            self.assertEqual(answer, {"error": f"The target window {target.xid} could "
                                               "not be brought to the front; the text is on the "
                                               "clipboard."})

if __name__ == "__main__":
    unittest.main()
