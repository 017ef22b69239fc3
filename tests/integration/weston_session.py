"""A Wayland desktop of a test's own: weston nested in the test session's X server, with XWayland,
where Kestro runs as the X11 program it is. Every process started here is ended by its own id."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

from harness import end_process, wait_for


class WestonSession:
    """While entered, DISPLAY names weston's XWayland server, so that the programs a test starts
    are X11 programs on this desktop; wayland_env() is the environment of a native Wayland one.
    WAYLAND_DISPLAY is an absolute path, which holds whatever XDG_RUNTIME_DIR a program is given.
    Raises SkipTest where weston or XWayland is not installed."""

    def __init__(self, width=1600, height=900):
        self.size = (width, height)
        self.process = None
        self.runtime = None
        self.display = None
        self.wayland_display = None
        self._saved = {}

    def __enter__(self):
        if shutil.which("weston") is None or shutil.which("Xwayland") is None:
            raise unittest.SkipTest("weston or Xwayland is not installed")
        self.runtime = tempfile.mkdtemp(prefix="kestro-weston.")
        os.chmod(self.runtime, 0o700)
        log_path = os.path.join(self.runtime, "weston.log")
        socket = "wayland-kestro-test"
        env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime)
        width, height = self.size
        with open(log_path, "wb") as log:
            # Nested in the session's X server: weston then has a seat with a keyboard and a
            # pointer, and activates windows as a desktop does.
            self.process = subprocess.Popen(
                ["weston", "--backend=x11-backend.so", "--use-pixman", "--xwayland",
                 f"--socket={socket}", f"--width={width}", f"--height={height}", "--idle-time=0"],
                env=env, stdout=log, stderr=log)
        try:
            number = wait_for(lambda: self._display_number(log_path), timeout=30,
                              what="weston's XWayland display")
            self.display = f":{number}"
            self.wayland_display = os.path.join(self.runtime, socket)
            # XWayland starts on the first connection; the window manager is weston's own.
            wait_for(lambda: "window id" in subprocess.run(
                ["xprop", "-display", self.display, "-root", "_NET_SUPPORTING_WM_CHECK"],
                capture_output=True, text=True).stdout, timeout=30, what="XWayland and its window manager")
        except BaseException:
            self.__exit__(None, None, None)
            raise
        self._saved["DISPLAY"] = os.environ.get("DISPLAY")
        os.environ["DISPLAY"] = self.display
        return self

    def _display_number(self, log_path):
        if self.process.poll() is not None:
            with open(log_path, errors="replace") as log:
                raise AssertionError(f"weston ended with {self.process.returncode}:\n{log.read()}")
        with open(log_path, errors="replace") as log:
            found = re.search(r"xserver listening on display :(\d+)", log.read())
        return found.group(1) if found else None

    def wayland_env(self):
        """The environment of a native Wayland program on this desktop."""
        env = dict(os.environ, WAYLAND_DISPLAY=self.wayland_display, XDG_RUNTIME_DIR=self.runtime)
        env.pop("DISPLAY", None)
        return env

    def __exit__(self, *exc):
        for name, value in self._saved.items():
            if value is None:
                os.environ.pop(name, None)
            else:
                os.environ[name] = value
        self._saved = {}
        if self.process is not None:
            end_process(self.process)
        if self.runtime is not None:
            shutil.rmtree(self.runtime, ignore_errors=True)
        return False
