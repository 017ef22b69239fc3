"""Start-up: the three windows and their flags, the page showing name and version through the
shell, the fatal start without a display, and the line a fatal signal leaves."""

import os
import re
import resource
import signal
import subprocess
import unittest

from harness import KESTRO, Kestro, KestroTestCase, require_display, wait_for, window_geometry, xprop
from main_window import MainWindow


class StartupTest(KestroTestCase):

    def test_three_windows_with_their_titles(self):
        windows = self.kestro.windows()
        self.assertEqual(list(windows), ["main", "overlay", "review"])
        titles = {label: xprop(w["xid"]) for label, w in windows.items()}
        self.assertIn('_NET_WM_NAME(UTF8_STRING) = "Kestro"\n', titles["main"])
        self.assertIn('_NET_WM_NAME(UTF8_STRING) = "Kestro Status"', titles["overlay"])
        self.assertIn('_NET_WM_NAME(UTF8_STRING) = "Kestro Review"', titles["review"])

    def test_main_window_is_mapped_at_its_size_with_its_minimum(self):
        main = self.kestro.windows()["main"]
        width, height, mapped = window_geometry(main["xid"])
        self.assertEqual((width, height, mapped), (1120, 760, True))
        props = xprop(main["xid"])
        self.assertIn("program specified minimum size: 900 by 620", props)
        self.assertNotIn("_NET_WM_STATE_SKIP_TASKBAR", props)
        self.assertNotIn("_NET_WM_STATE_ABOVE", props)

    def test_status_and_review_windows_are_hidden_frameless_above_and_off_the_taskbar(self):
        windows = self.kestro.windows()
        for label, size in (("overlay", (280, 96)), ("review", (420, 220))):
            with self.subTest(label=label):
                xid = windows[label]["xid"]
                width, height, mapped = window_geometry(xid)
                self.assertFalse(mapped)
                self.assertEqual((width, height), size)
                props = xprop(xid)
                state = next(l for l in props.splitlines() if l.startswith("_NET_WM_STATE("))
                self.assertIn("_NET_WM_STATE_ABOVE", state)
                self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", state)
                # Motif hints: flags functions+decorations, functions move+close, no decorations.
                self.assertIn("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x3, 0x24, 0x0", props)

    def test_transparent_windows_have_an_rgba_visual(self):
        windows = self.kestro.windows()
        for label, depth in (("main", "24"), ("overlay", "32"), ("review", "32")):
            out = subprocess.run(["xwininfo", "-id", str(windows[label]["xid"])],
                                 capture_output=True, text=True, check=True).stdout
            self.assertIn(f"Depth: {depth}", out, label)

    def test_main_page_shows_name_and_version_read_through_the_shell(self):
        window = MainWindow(self.kestro)
        window.finish_quick_start()
        self.assertEqual(window.attr(".nav-brand [role=img]", "aria-label"), "Kestro")
        window.open_page("language")
        wait_for(lambda: window.text("#updates-card .card-sub") == "Kestro 0.3.1",
                 what="the version in the Updates card")

    def test_every_page_has_the_bridge_with_its_own_label(self):
        for label in ("main", "overlay", "review"):
            self.assertEqual(self.kestro.eval("return window.__KESTRO_BRIDGE__.label", label), label)


class FatalStartTest(unittest.TestCase):
    def test_without_a_display_it_says_why_and_exits_101(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        result = subprocess.run([KESTRO], env=env, capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 101, result.stderr)
        self.assertIn("cannot open display", result.stderr)

    def test_in_a_wayland_session_without_xwayland_it_says_what_is_missing(self):
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        env["WAYLAND_DISPLAY"] = "wayland-kestro-test"
        result = subprocess.run([KESTRO], env=env, capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 101, result.stderr)
        self.assertIn("cannot open display", result.stderr)
        self.assertIn("XWayland", result.stderr)

    def test_with_an_unreachable_display_it_exits_101(self):
        env = dict(os.environ, DISPLAY=":4999")
        result = subprocess.run([KESTRO], env=env, capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 101, result.stderr)
        self.assertIn(":4999", result.stderr)


class FatalSignalTest(unittest.TestCase):
    """A process that dies of a signal names it, its thread and where it was in its log, and
    still ends with that signal."""

    def test_a_fatal_signal_leaves_one_line_in_both_logs(self):
        require_display(self)
        # No core file in the working folder (the tests' source folder) whatever the machine sets.
        resource.setrlimit(resource.RLIMIT_CORE, (0, resource.getrlimit(resource.RLIMIT_CORE)[1]))
        for number in (signal.SIGSEGV, signal.SIGABRT):
            with self.subTest(signal=number.name):
                kestro = Kestro().wait_loaded()
                try:
                    os.kill(kestro.process.pid, number)
                    self.assertEqual(kestro.process.wait(timeout=30), -number)
                    line = (rf"\[Kestro Backend\] Fatal signal {number.name} \(sent by process "
                            rf"{os.getpid()}\) in thread \"[^\"]+\" \(id \d+\): \S.*\n")
                    self.assertRegex(kestro.stdout(), line)
                    self.assertEqual(len(re.findall(line, kestro.stdout())), 1)
                    self.assertRegex(kestro.stderr(), line)
                finally:
                    kestro.stop()


if __name__ == "__main__":
    unittest.main()
