"""Updates end to end: a copy of Kestro checks a local update host, downloads a package built and
signed by scripts/build-update-package.sh (with a key made for this test), reports progress,
replaces itself and, restarted, answers the new version. Bad downloads leave it untouched. The
test build has no update address of its own: like a packager's build with its own address and
key, it is given the host's address and the test's key, and without them it never checks."""

import os
import shutil
import tempfile
import time
import unittest

from harness import Kestro, require_display, wait_for
from main_window import MainWindow
from pipeline_driver import PipelineDriver
from update_host import OfferedUpdate


CHECK = """
try { return {ok: await window.__KESTRO_BRIDGE__.invoke('updater.check')}; }
catch (e) { return {error: String(e)}; }
"""

INSTALL = """
const bridge = window.__KESTRO_BRIDGE__;
const events = [];
const stop = await bridge.listen('update-download', (p) => events.push([p.event, p.data]));
try {
  await bridge.invoke('updater.download_and_install', {rid: UPDATE_HANDLE});
  return {ok: true, events};
} catch (e) {
  return {error: String(e), events};
} finally {
  await stop();
}
"""


class UpdateTest(unittest.TestCase):
    def setUp(self):
        require_display(self)
        self.work = tempfile.mkdtemp(prefix="kestro-it-update.")
        self.update = OfferedUpdate(self.work)
        self.host = self.update.host

        # The program under test is a copy, which the update may replace.
        self.installed = os.path.join(self.work, "bin", "kestro")
        os.makedirs(os.path.dirname(self.installed))
        shutil.copy2(os.environ["KESTRO_BINARY"], self.installed)
        with open(self.installed, "rb") as f:
            self.original = f.read()
        with open(os.environ["KESTRO_NEXT_VERSION_BINARY"], "rb") as f:
            self.next_version = f.read()
        self.kestro = Kestro(binary=self.installed, env={
            **self.update.env(),
            "KESTRO_TEST_UPDATE_STALL_SECONDS": "3",
        }).wait_loaded()

    def tearDown(self):
        self.kestro.stop()
        self.update.stop()
        shutil.rmtree(self.work, ignore_errors=True)

    def installed_bytes(self):
        with open(self.installed, "rb") as f:
            return f.read()

    def leftover_downloads(self):
        return [n for n in os.listdir(os.path.join(self.kestro.home, "tmp")) if "-updater-" in n]

    def install(self, rid):
        return self.kestro.eval(INSTALL.replace("UPDATE_HANDLE", str(rid)))

    def test_a_signed_update_is_installed_with_progress_and_the_restart_runs_it(self):
        # The main page's own check, 5 s after start, finds the update and says so.
        driver = PipelineDriver(self.kestro)
        wait_for(lambda: "Kestro 9.9.0 is available — install it from Preferences" in driver.lines(),
                 timeout=30, what="the automatic check to find the update")

        self.host.manifest_mode = "silent"
        silent = self.kestro.eval(CHECK)
        self.assertIn("the update manifest could not be fetched", silent.get("error", ""))
        self.host.manifest_mode = "whole"

        found = self.kestro.eval(CHECK)["ok"]
        self.assertEqual((found["version"], found["currentVersion"], found["body"]),
                         ("9.9.0", "0.3.1", "Test release"))

        for mode, error in (("tampered", "does not match"),
                            ("stops", "the update package could not be fetched")):
            with self.subTest(mode=mode):
                self.host.mode = mode
                answer = self.install(found["rid"])
                self.assertIn(error, answer.get("error", ""))
                self.assertEqual(self.installed_bytes(), self.original)
                self.assertEqual(self.leftover_downloads(), [])

        # The package is the file as the host keeps it, even when the host calls it gzip-encoded.
        self.host.mode = "labelled-gzip"
        answer = self.install(found["rid"])
        self.assertTrue(answer.get("ok"), answer.get("error"))
        self.assertEqual(self.installed_bytes(), self.next_version)
        self.assertEqual(sum(data["chunkLength"] for name, data in answer["events"] if name == "Progress"),
                         len(self.served_package()))
        with open(self.installed, "wb") as f:
            f.write(self.original)

        self.host.mode = "unknown-size"
        answer = self.install(found["rid"])
        self.assertTrue(answer.get("ok"), answer)
        self.assertEqual(answer["events"][0], ["Started", {"contentLength": None}])
        self.assertEqual(answer["events"][-1], ["Finished", None])

        self.host.mode = "whole"
        answer = self.install(found["rid"])
        self.assertTrue(answer.get("ok"), answer)
        events = answer["events"]
        self.assertEqual(events[0], ["Started", {"contentLength": len(self.served_package())}])
        self.assertEqual(sum(data["chunkLength"] for name, data in events if name == "Progress"),
                         len(self.served_package()))
        self.assertEqual(events[-1], ["Finished", None])
        self.assertEqual(self.installed_bytes(), self.next_version)
        self.assertEqual(os.stat(self.installed).st_mode & 0o777, 0o755)
        self.assertEqual(self.leftover_downloads(), [])
        self.assertEqual(os.listdir(os.path.dirname(self.installed)), ["kestro"])

        loads = self.kestro.page_loads()
        self.kestro.eval("setTimeout(() => window.__KESTRO_BRIDGE__.invoke('process.restart')"
                         ".catch(() => {}), 100); return 1;")
        self.kestro.wait_restarted(loads)
        self.assertEqual(self.kestro.invoke("app.version"), {"ok": "9.9.0"})
        self.assertIsNone(self.kestro.eval(CHECK)["ok"])  # nothing newer than itself now

    def served_package(self):
        return self.update.package()


class DefaultBuildTest(unittest.TestCase):
    """A build made without an update address and key (the default) never checks: nothing fails
    at start, and Preferences says where its updates come from."""

    def setUp(self):
        require_display(self)
        self.kestro = Kestro().wait_loaded()

    def tearDown(self):
        self.kestro.stop()

    def test_it_never_checks_and_says_where_updates_come_from(self):
        started = time.monotonic()
        w = MainWindow(self.kestro)
        w.finish_quick_start()
        w.open_page("language")
        wait_for(lambda: w.text("#update-status") == "Updates come from where Kestro was installed, "
                 "such as your package manager.", what="the Updates card, not "
                 + repr(w.text("#update-status")))
        self.assertEqual(w.texts("#updates-card .setting-title"), ["Software update"])
        self.assertFalse(w.exists("#check-updates"))
        self.assertFalse(w.exists("#install-update"))
        # Past the first automatic check's time (5 s after start), nothing was checked.
        time.sleep(max(0.0, 7 - (time.monotonic() - started)))
        w.open_page("dashboard")
        self.assertEqual([line for line in w.log_messages() if "pdate" in line], [])
        self.assertNotIn("Update check failed", self.kestro.stdout() + self.kestro.stderr())
        refused = self.kestro.eval(CHECK)
        self.assertEqual(refused, {"error": "this build of Kestro has no update address: "
                                            "it is updated from where it was installed"})


if __name__ == "__main__":
    unittest.main()
