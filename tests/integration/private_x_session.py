"""An X server of a test's own, for what the shared session cannot show: another window manager,
or a screen that changes size. Every process started here is ended by its own id."""

import os
import subprocess
import tempfile

from harness import KestroTestCase, end_process, wait_for


class PrivateXSession:
    """Xvfb on a free display with an optional window manager; while entered, DISPLAY names it
    (for this process and every program it starts)."""

    def __init__(self, screen="1920x1080", window_manager=None):
        self.screen = screen
        self.window_manager = window_manager
        self.processes = []
        self.display = None
        self._saved_display = None
        self._log = None

    def __enter__(self):
        read_end, write_end = os.pipe()
        self._log = log = tempfile.TemporaryFile()
        self.processes.append(subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{self.screen}x24",
             "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,), stdout=log, stderr=log))
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if not number:
            self.__exit__(None, None, None)
            raise AssertionError("Xvfb did not start")
        self.display = f":{number}"
        self._saved_display = os.environ.get("DISPLAY")
        os.environ["DISPLAY"] = self.display
        if self.window_manager:
            self.processes.append(subprocess.Popen(
                self.window_manager, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            wait_for(lambda: "window id" in subprocess.run(
                ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True,
                text=True).stdout, timeout=20, what="the window manager")
        return self

    def __exit__(self, *exc):
        for process in reversed(self.processes):
            end_process(process)
        if self._log is not None:
            self._log.close()
        if self._saved_display is not None:
            os.environ["DISPLAY"] = self._saved_display
        return False


class PrivateSessionTestCase(KestroTestCase):
    """A test class whose Kestro runs in an X session of its own with window_manager. What must be
    on the screen before Kestro starts comes from start_programs; cls.windows is Kestro's windows
    as it started. Kestro stops first, the session last, also when the set-up fails part-way."""

    window_manager = ["openbox", "--sm-disable"]

    @classmethod
    def start_programs(cls):
        """Starts what the session shows before Kestro; each adds its own class cleanup."""

    @classmethod
    def setUpClass(cls):
        cls.session = PrivateXSession(window_manager=cls.window_manager).__enter__()
        cls.addClassCleanup(cls.session.__exit__, None, None, None)
        cls.start_programs()
        super().setUpClass()
        cls.windows = cls.kestro.windows()
