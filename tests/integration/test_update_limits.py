"""An update host that means harm, or a network that breaks: an older release passed off as the
newest one, a manifest or a package that never ends, a trickle of 2 bytes a second that no stall
limit catches, a signed package that unpacks to 600 MiB. Each ends in an error the user reads,
within its deadline, with Kestro's memory flat and the installed program untouched."""

import os
import shutil
import tempfile
import time
import unittest

from harness import Kestro, require_display, wait_for
from main_window import MainWindow
from pipeline_driver import PipelineDriver
from update_host import THIS_PLATFORM, OfferedUpdate

# The test build's deadline for the check and for the download (the program's own are 60 s and
# 30 min), and its stall limit, shorter than the deadline so that only the deadline ends a trickle.
DEADLINE = 5
STALL = 3
# Loopback, a disk and a loaded machine: the time an ended transfer may take to be reported.
MARGIN = 20
# What Kestro's own process may grow by while it reads hundreds of megabytes.
FLAT = 48 << 20

# Started without waiting, so that a transfer that never ends fails the test by its timeout
# rather than hanging the control socket.
START = """
window.__outcome = undefined;
const bridge = window.__KESTRO_BRIDGE__;
const run = async () => {
  const found = await bridge.invoke('updater.check');
  if (!found || !INSTALL) return {found};
  await bridge.invoke('updater.download_and_install', {rid: found.rid});
  return {installed: true};
};
run().then((ok) => { window.__outcome = {ok}; }, (e) => { window.__outcome = {error: String(e)}; });
return true;
"""


def memory(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024
    raise AssertionError(f"no {field} for {pid}")


class HostileHostTest(unittest.TestCase):
    """One Kestro, installed as a copy that an update could replace, against one update host
    whose answers each test spoils in its own way."""

    # Its own start, not KestroTestCase's: the program runs from an installed copy (what an update
    # would replace), not the binary under test, and the first test's setUp starts it.
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="kestro-it-update-limits.")
        cls.update = OfferedUpdate(cls.work)
        cls.host = cls.update.host
        cls.installed = os.path.join(cls.work, "bin", "kestro")
        os.makedirs(os.path.dirname(cls.installed))
        shutil.copy2(os.environ["KESTRO_BINARY"], cls.installed)
        with open(cls.installed, "rb") as f:
            cls.original = f.read()
        cls.kestro = None

    @classmethod
    def tearDownClass(cls):
        if cls.kestro:
            cls.kestro.stop()
        cls.update.stop()
        shutil.rmtree(cls.work, ignore_errors=True)

    def setUp(self):
        require_display(self)
        cls = type(self)
        if cls.kestro is None:
            cls.kestro = Kestro(binary=cls.installed, env={
                **cls.update.env(),
                "KESTRO_TEST_UPDATE_STALL_SECONDS": str(STALL),
                "KESTRO_TEST_UPDATE_DEADLINE_SECONDS": str(DEADLINE),
            }).wait_loaded()
            # The main page's own first check, 5 s after start, is over before a test spoils the host.
            wait_for(lambda: "Kestro 9.9.0 is available — install it from Preferences"
                     in PipelineDriver(cls.kestro).lines(), timeout=30, what="the first check")
        self.host.mode = "whole"
        self.host.manifest_mode = "whole"

    def run_update(self, install):
        """Checks (and installs what it found); answers the outcome, the seconds it took and how
        much Kestro's process grew meanwhile at its peak."""
        pid = self.kestro.process.pid
        with open(f"/proc/{pid}/clear_refs", "w") as f:
            f.write("5")  # the peak starts again from what the process holds now
        before = memory(pid, "VmRSS")
        started = time.monotonic()
        self.kestro.eval(START.replace("INSTALL", "true" if install else "false"))
        outcome = wait_for(lambda: self.kestro.eval("return window.__outcome;"),
                           timeout=DEADLINE + MARGIN, interval=0.1, what="the update to end")
        took = time.monotonic() - started
        return outcome, took, memory(pid, "VmHWM") - before

    def assert_untouched(self):
        with open(self.installed, "rb") as f:
            self.assertTrue(f.read() == self.original, "the installed program was replaced")
        self.assertEqual(os.listdir(os.path.dirname(self.installed)), ["kestro"])
        tmp = os.path.join(self.kestro.home, "tmp")
        self.assertEqual([n for n in os.listdir(tmp) if "-updater-" in n], [])

    def test_a_manifest_that_never_ends_is_read_up_to_its_limit(self):
        self.host.manifest_mode = "endless"
        outcome, took, grew = self.run_update(install=False)
        self.assertEqual(outcome, {"error": "the update manifest could not be fetched: "
                                            "the answer is larger than 256 KiB"})
        self.assertLess(took, DEADLINE)
        self.assertLess(grew, FLAT)

    def test_a_package_that_never_ends_is_read_up_to_its_limit_with_memory_flat(self):
        self.host.mode = "endless"
        sent = self.host.sent
        outcome, took, grew = self.run_update(install=True)
        self.assertEqual(outcome, {"error": "the update package could not be fetched: "
                                            "the answer is larger than 256 MiB"})
        self.assertLess(grew, FLAT, f"{grew >> 20} MiB more at the peak")
        self.assertLess(self.host.sent - sent, 300 << 20, "nothing much read past the limit")
        self.assert_untouched()

    def test_a_trickle_ends_at_the_deadline(self):
        for part in ("manifest", "package"):
            with self.subTest(part):
                if part == "manifest":
                    self.host.manifest_mode = "trickle"
                else:
                    self.host.mode = "trickle"
                outcome, took, _ = self.run_update(install=part == "package")
                self.assertEqual(outcome, {"error": f"the update {part} could not be fetched: "
                                                    f"no complete answer within {DEADLINE} s"})
                self.assertGreaterEqual(took, DEADLINE - 0.5)
                self.assertLess(took, DEADLINE + MARGIN)
                self.assert_untouched()
                self.host.manifest_mode = "whole"

    def test_a_signed_package_that_unpacks_to_600_mib_is_refused_with_memory_flat(self):
        bomb = os.path.join(self.work, "bomb")
        with open(bomb, "wb") as f:
            f.truncate(600 << 20)  # zeros, a few hundred KiB once compressed
        os.chmod(bomb, 0o755)
        self.update.package_as(bomb, "9.9.1")
        try:
            outcome, _, grew = self.run_update(install=True)
        finally:
            self.update.package_as(os.environ["KESTRO_NEXT_VERSION_BINARY"], "9.9.0")
        self.assertEqual(outcome, {"error": "the program in the update package is larger than 256 MiB"})
        self.assertLess(grew, FLAT, f"{grew >> 20} MiB more at the peak")
        self.assert_untouched()


class RollbackTest(unittest.TestCase):
    """A validly signed older release of another platform, "Kestro 0.0.1 linux-aarch64", offered
    by a manifest that announces 99.0.0 for this platform: refused before anything is fetched,
    and the user reads why."""

    def setUp(self):
        require_display(self)
        self.work = tempfile.mkdtemp(prefix="kestro-it-rollback.")
        self.update = OfferedUpdate(self.work, version="99.0.0", signed_as=("0.0.1", "linux-aarch64"))
        self.installed = os.path.join(self.work, "bin", "kestro")
        os.makedirs(os.path.dirname(self.installed))
        shutil.copy2(os.environ["KESTRO_BINARY"], self.installed)
        with open(self.installed, "rb") as f:
            self.original = f.read()
        self.kestro = Kestro(binary=self.installed, env=self.update.env()).wait_loaded()

    def tearDown(self):
        self.kestro.stop()
        self.update.stop()
        shutil.rmtree(self.work, ignore_errors=True)

    def test_the_rollback_is_refused_with_a_clear_error(self):
        why = ('the update on offer is signed as "Kestro 0.0.1 linux-aarch64", not as '
               f'"Kestro 99.0.0 {THIS_PLATFORM}": an older release or another platform\'s is '
               'never installed')
        w = MainWindow(self.kestro)
        w.finish_quick_start()
        w.open_page("language")
        # The main page's own first check, 5 s after start.
        wait_for(lambda: w.text("#update-status") == "Could not check for updates: " + why,
                 timeout=30, what="the refusal on the Updates card, not "
                 + repr(w.text("#update-status")))
        self.assertFalse(w.exists("#install-update"))
        self.assertFalse(w.exists("#update-badge"))
        w.open_page("dashboard")
        self.assertIn("Update check failed: " + why, w.log_messages())

        # Asked directly, the service says the same, and the package is never fetched.
        found = self.kestro.eval("try { return {ok: await window.__KESTRO_BRIDGE__.invoke("
                                 "'updater.check')}; } catch (e) { return {error: String(e)}; }")
        self.assertEqual(found, {"error": why})
        with open(self.installed, "rb") as f:
            self.assertTrue(f.read() == self.original, "the installed program was replaced")


if __name__ == "__main__":
    unittest.main()
