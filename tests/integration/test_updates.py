"""Updates end to end: a copy of Kestro checks a local update host, downloads a package built and
signed by scripts/build-update-package.sh (with a key made for this test), reports progress,
replaces itself and, restarted, answers the new version. Bad downloads leave it untouched."""

import base64
import http.server
import os
import shutil
import subprocess
import tempfile
import threading
import time
import unittest

from harness import Kestro, require_display, wait_for
from pipeline_driver import PipelineDriver

HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGE_SCRIPT = os.path.join(HERE, "..", "..", "scripts", "build-update-package.sh")


class UpdateHost(http.server.ThreadingHTTPServer):
    """Serves the manifest and the package; `mode` says how the package (or manifest) goes out."""

    daemon_threads = True

    def __init__(self, folder):
        super().__init__(("127.0.0.1", 0), UpdateHandler)
        self.folder = folder
        self.mode = "whole"
        self.manifest_mode = "whole"
        self.thread = threading.Thread(target=self.serve_forever, daemon=True)
        self.thread.start()

    @property
    def base(self):
        return f"http://127.0.0.1:{self.server_address[1]}/downloads"

    def stop(self):
        self.shutdown()
        self.server_close()


class UpdateHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def do_GET(self):
        host = self.server
        name = self.path.rsplit("/", 1)[-1]
        path = os.path.join(host.folder, name)
        if not os.path.isfile(path):
            self.send_error(404)
            return
        with open(path, "rb") as f:
            body = f.read()
        mode = host.manifest_mode if name == "latest.json" else host.mode
        if mode == "silent":
            time.sleep(15)  # longer than the test build's stall limit
            return
        if mode == "tampered":
            body = body[:-100] + bytes(b ^ 0x01 for b in body[-100:])
        self.send_response(200)
        if mode != "unknown-size":
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if mode == "stops":
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            return  # the connection closes with the rest missing
        for at in range(0, len(body), 256 * 1024):
            self.wfile.write(body[at:at + 256 * 1024])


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
        served = os.path.join(self.work, "served")
        subprocess.run(["minisign", "-G", "-W", "-p", os.path.join(self.work, "test.pub"),
                        "-s", os.path.join(self.work, "test.key")],
                       check=True, capture_output=True)
        self.host = UpdateHost(served)
        subprocess.run([PACKAGE_SCRIPT, "--program", os.environ["KESTRO_NEXT_VERSION_BINARY"],
                        "--version", "9.9.0", "--secret-key", os.path.join(self.work, "test.key"),
                        "--base-url", self.host.base, "--out", served,
                        "--notes", "Test release"], check=True, capture_output=True)
        with open(os.path.join(self.work, "test.pub"), "rb") as f:
            public_key = base64.b64encode(f.read()).decode()

        # The program under test is a copy, which the update may replace.
        self.installed = os.path.join(self.work, "bin", "kestro")
        os.makedirs(os.path.dirname(self.installed))
        shutil.copy2(os.environ["KESTRO_BINARY"], self.installed)
        with open(self.installed, "rb") as f:
            self.original = f.read()
        with open(os.environ["KESTRO_NEXT_VERSION_BINARY"], "rb") as f:
            self.next_version = f.read()
        self.kestro = Kestro(binary=self.installed, env={
            "KESTRO_TEST_UPDATE_ENDPOINT": self.host.base + "/latest.json",
            "KESTRO_TEST_UPDATE_PUBKEY": public_key,
            "KESTRO_TEST_UPDATE_STALL_SECONDS": "3",
        }).wait_loaded()

    def tearDown(self):
        self.kestro.stop()
        self.host.stop()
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
        folder = self.host.folder
        name = next(n for n in os.listdir(folder) if n.endswith(".tar.gz"))
        with open(os.path.join(folder, name), "rb") as f:
            return f.read()


if __name__ == "__main__":
    unittest.main()
