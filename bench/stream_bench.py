"""Latency the page HTTP client adds to a streamed piece: from the local test server writing a
piece to the page's callback for it, through libcurl, the shell and the page bridge.

Run through bench/run.sh. The server writes each piece's own send time (seconds since the epoch)
into it; the page notes its arrival on its own clock, whose offset from the bench's clock is
measured first and taken out. WebKit rounds the page's clock to whole milliseconds, so single
figures carry up to 1 ms of rounding; medians and means over hundreds of pieces do not."""

import json
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
KESTRO = sys.argv[1]
SERVER = os.path.join(HERE, "..", "tests", "test_server", "openai_test_server.py")
PIECES = int(os.environ.get("KESTRO_BENCH_PIECES", "400"))
INTERVAL_MS = 10

# The page's side: the same calls shellFetch makes, each piece decoded and its SSE events read
# as the AI request client reads them.
READ = """
const bridge = window.__KESTRO_BRIDGE__;
const rid = await bridge.invoke('http.fetch', {url: URL});
await bridge.invoke('http.fetch_send', {rid});
const decoder = new TextDecoder();
const latencies = [];
let buffer = '';
for (;;) {
  const piece = await bridge.invoke('http.fetch_read_body', {rid});
  if (piece.done) break;
  const binary = atob(piece.data);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  buffer += decoder.decode(bytes, {stream: true});
  const lines = buffer.split('\\n');
  buffer = lines.pop();
  const now = performance.timeOrigin + performance.now();
  for (const line of lines) {
    if (!line.startsWith('data: {')) continue;
    const sent = Number(JSON.parse(line.slice(6)).choices[0].delta.content) * 1000;
    latencies.push(now - sent);
  }
}
return latencies;
"""


def control(home, script):
    conn = socket.socket(socket.AF_UNIX)
    conn.connect(f"{home}/control.sock")
    f = conn.makefile("rw")
    f.write(json.dumps({"id": 1, "op": "eval", "window": "main", "script": script}) + "\n")
    f.flush()
    answer = json.loads(f.readline())
    conn.close()
    if not answer["ok"]:
        raise RuntimeError(answer["error"])
    return answer["value"]


def wait_loaded(process):
    deadline = time.monotonic() + 30
    seen = b""
    while b"page loaded main" not in seen:
        if time.monotonic() > deadline or process.poll() is not None:
            raise RuntimeError("Kestro did not load its main page")
        seen += os.read(process.stderr.fileno(), 4096)


def clock_offset(home):
    """Page clock minus this process's clock. Both read the system clock, but the page's origin
    and its rounding shift it by a millisecond or two: averaged over the quicker half of many
    exchanges, the rounding evens out the same way it does in the measurement."""
    samples = []
    for _ in range(200):
        before = time.time() * 1000
        page = control(home, "return performance.timeOrigin + performance.now()")
        after = time.time() * 1000
        samples.append((after - before, page - (before + after) / 2))
    quick = sorted(samples)[: len(samples) // 2]
    return statistics.mean(o for _, o in quick), statistics.mean(r for r, _ in quick) / 2


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def main():
    server = subprocess.Popen([sys.executable, SERVER, "--port", "0", "--lifetime", "300"],
                              stdout=subprocess.PIPE, text=True)
    home = tempfile.mkdtemp(prefix="kestro-bench.")
    kestro = None
    try:
        url = server.stdout.readline().split(" ", 1)[1].strip()
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=f"{home}/data",
                   XDG_CACHE_HOME=f"{home}/cache", KESTRO_TEST_SOCKET=f"{home}/control.sock")
        kestro = subprocess.Popen([KESTRO], env=env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE)
        wait_loaded(kestro)
        offset, uncertainty = clock_offset(home)
        stream = f"{url}/bench/stream?count={PIECES}&interval_ms={INTERVAL_MS}"
        control(home, READ.replace("URL", json.dumps(stream.replace("count=" + str(PIECES),
                                                                     "count=50"))))  # warm up
        latencies = [l - offset for l in control(home, READ.replace("URL", json.dumps(stream)))]
    finally:
        if kestro is not None:
            stop(kestro)
        stop(server)
        subprocess.run(["rm", "-rf", home])

    ordered = sorted(latencies)
    p95 = ordered[int(0.95 * (len(ordered) - 1))]
    print(f"streamed piece, server write to page callback: median {statistics.median(latencies):5.2f} ms,"
          f" mean {statistics.mean(latencies):5.2f} ms, p95 {p95:5.2f} ms   goal median <= 5 ms"
          f"   ({len(latencies)} pieces, one every {INTERVAL_MS} ms; page clock offset"
          f" {offset:+.2f} ms taken out, +/- {uncertainty:.2f} ms)")


if __name__ == "__main__":
    main()
