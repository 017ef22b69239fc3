"""What hostile or careless peers cost the running program: descriptors held after many short
page requests, and memory taken by a hand-over peer that sends an endless line.

Run through bench/run.sh (or with-x-session.sh python3 bench/pressure_bench.py build/test/kestro).
Prints the figures with the machine's load."""

import http.server
import json
import os
import socket
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "integration"))
os.environ["KESTRO_BINARY"] = os.path.abspath(sys.argv[1])
import harness  # noqa: E402  (reads KESTRO_BINARY)

REQUESTS = int(os.environ.get("KESTRO_BENCH_REQUESTS", "2000"))
AT_ONCE = 50
FLOOD_BYTES = 512 * 1024 * 1024

# Short requests, AT_ONCE at a time, each read to its end as the pages do.
SHORT_REQUESTS = """
const bridge = window.__KESTRO_BRIDGE__;
const one = async () => {
  const rid = await bridge.invoke('http.fetch', {url: URL});
  await bridge.invoke('http.fetch_send', {rid});
  while (!(await bridge.invoke('http.fetch_read_body', {rid})).done) {}
};
for (let done = 0; done < TOTAL; done += AT_ONCE) {
  await Promise.all(Array.from({length: AT_ONCE}, one));
}
return true;
"""


class KeepAliveServer(http.server.ThreadingHTTPServer):
    """Answers every GET with a small JSON body on connections kept alive; its backlog takes a
    whole batch of connections at once (the default of 5 would make clients wait seconds)."""

    request_queue_size = 1024
    daemon_threads = True

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def do_GET(self):
            body = b'{"object":"list","data":[]}'
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    def __init__(self):
        super().__init__(("127.0.0.1", 0), self.Handler)
        self.url = f"http://127.0.0.1:{self.server_address[1]}/v1/models"
        threading.Thread(target=self.serve_forever, daemon=True).start()


def descriptors(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        return int(next(l for l in status if l.startswith("VmRSS")).split()[1])


def flood_hand_over(socket_path):
    """Sends an endless line; answers how much went out before the program hung up."""
    peer = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    peer.connect(socket_path)
    chunk = b"x" * (1024 * 1024)
    sent = 0
    try:
        while sent < FLOOD_BYTES:
            sent += peer.send(chunk)
    except OSError:
        pass
    peer.close()
    return sent


def main():
    server = KeepAliveServer()
    kestro = None
    try:
        url = server.url
        kestro = harness.Kestro().wait_loaded()
        pid = kestro.process.pid
        before = descriptors(pid)
        script = (SHORT_REQUESTS.replace("URL", json.dumps(url))
                  .replace("TOTAL", str(REQUESTS)).replace("AT_ONCE", str(AT_ONCE)))
        started = time.monotonic()
        kestro.eval(script)
        elapsed = time.monotonic() - started
        after = descriptors(pid)
        print(f"page requests: {REQUESTS} short requests, {AT_ONCE} at a time, in {elapsed:.1f} s;"
              f" descriptors held {before} before, {after} after (+{after - before})")

        socket_path = os.path.join(kestro.environment["XDG_RUNTIME_DIR"], "id.kestro.desktop",
                                   "id.kestro.desktop-siw")
        rss_before = rss_kib(pid)
        sent = flood_hand_over(socket_path)
        time.sleep(0.5)
        rss_after = rss_kib(pid)
        print(f"hand-over flood: peer cut off after {sent / 1024 / 1024:.1f} MiB of a "
              f"{FLOOD_BYTES // 1024 // 1024} MiB line; RSS {rss_before / 1024:.0f} MiB before,"
              f" {rss_after / 1024:.0f} MiB after ({(rss_after - rss_before) / 1024:+.1f} MiB)")
        print("load average: %.1f %.1f %.1f" % os.getloadavg())
    finally:
        if kestro is not None:
            kestro.stop()
        server.shutdown()
        server.server_close()


if __name__ == "__main__":
    main()
