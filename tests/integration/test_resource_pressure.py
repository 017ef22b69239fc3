"""Kestro under resource pressure: it starts with the whole open-files limit, a page that
floods the HTTP client with requests that never answer is stopped at the client's limit with a
text that names it, and meanwhile page calls and a second launch are still served."""

import json
import os
import resource
import socket
import subprocess
import threading
import unittest

from harness import KESTRO, Kestro, require_display


class SilentServer:
    """Accepts connections on the loopback interface and never answers on them."""

    def __init__(self):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(2048)
        self.url = f"http://127.0.0.1:{self.listener.getsockname()[1]}/v1/chat/completions"
        self.held = []
        self.thread = threading.Thread(target=self._accept, daemon=True)
        self.thread.start()

    def _accept(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            self.held.append(connection)

    def stop(self):
        self.listener.close()
        for connection in self.held:
            connection.close()


FLOOD = """
const bridge = window.__KESTRO_BRIDGE__;
let created = 0;
let refused = null;
for (let i = 0; i < 1100; i++) {
  try {
    const rid = await bridge.invoke('http.fetch', {url: URL});
    bridge.invoke('http.fetch_send', {rid}).catch(() => {});
    created++;
  } catch (e) {
    refused = String(e);
    break;
  }
}
return {created, refused};
"""


class ResourcePressureTest(unittest.TestCase):
    # Its own start, not KestroTestCase's: Kestro must inherit a lowered descriptor limit, which
    # this process takes back before it waits for the pages.
    @classmethod
    def setUpClass(cls):
        cls.server = SilentServer()
        # A soft limit of 1024 under a higher hard one, as many systems start programs.
        saved = resource.getrlimit(resource.RLIMIT_NOFILE)
        cls.hard_limit = saved[1]
        resource.setrlimit(resource.RLIMIT_NOFILE, (1024, saved[1]))
        try:
            cls.kestro = Kestro()
        finally:
            resource.setrlimit(resource.RLIMIT_NOFILE, saved)
        cls.kestro.wait_loaded()

    @classmethod
    def tearDownClass(cls):
        cls.kestro.stop()
        cls.server.stop()

    def setUp(self):
        require_display(self)

    def test_starts_with_the_whole_open_files_limit(self):
        with open(f"/proc/{self.kestro.process.pid}/limits") as limits:
            line = next(l for l in limits if l.startswith("Max open files"))
        hard = "unlimited" if self.hard_limit == resource.RLIM_INFINITY else str(self.hard_limit)
        self.assertEqual(line.split()[3:5], [hard, hard], line)

    def test_a_flood_of_unanswered_requests_is_stopped_and_nothing_else_stalls(self):
        self.kestro.listen("second-instance")
        outcome = self.kestro.eval(FLOOD.replace("URL", json.dumps(self.server.url)))
        self.assertEqual(outcome["created"], 64, outcome)
        self.assertIn("too many HTTP requests in flight: at most 64 per window",
                      outcome["refused"] or "")
        # Other pages, other calls and a later launch are still served.
        self.assertIn("ok", self.kestro.invoke("http.fetch", {"url": self.server.url},
                                               window="review"))
        self.assertEqual(self.kestro.invoke("is_own_window", {"hwndVal": 0}), {"ok": False})
        later = subprocess.run([KESTRO], env=self.kestro.environment, capture_output=True,
                               text=True, timeout=60)
        self.assertEqual(later.returncode, 0, later.stderr)
        self.assertEqual(self.kestro.wait_received("second-instance", 1), [None])
        descriptors = len(os.listdir(f"/proc/{self.kestro.process.pid}/fd"))
        self.assertLess(descriptors, 1024, "the flood must not take the descriptors")


if __name__ == "__main__":
    unittest.main()
