"""Updates end to end: a copy of Kestro checks a local update host, downloads a package built and
signed by scripts/build-update-package.sh (with a key made for this test), reports progress,
replaces itself and, restarted, answers the new version. Bad downloads leave it untouched."""

import os
import shutil
import tempfile
import unittest

from harness import Kestro, require_display, wait_for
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
        self.assertIn("the update check failed", silent.get("error", ""))
        self.host.manifest_mode = "whole"

        found = self.kestro.eval(CHECK)["ok"]
        self.assertEqual((found["version"], found["currentVersion"], found["body"]),
                         ("9.9.0", "0.3.1", "Test release"))

        for mode, error in (("tampered", "does not match"), ("stops", "the update download failed")):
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


if __name__ == "__main__":
    unittest.main()
