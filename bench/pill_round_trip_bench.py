"""What the status pill costs every page call of a run, printed as figures beside the engine's own.

A run's steps are page calls made one after the other while the pill is up, its beam and ring
turning in the same web process as the main page. Each figure is the median time of one page call
in the same loop of calls (shell_bench.py's round trip): in Kestro, from its main page, with the
pill hidden and with the pill shown working; in the minimal WebKitGTK program
(bench/webkit_baseline.cpp), against a handler that answers at once, alone and beside Kestro's own
pill page shown working in a window of the pill's size. The difference the pill makes in the
minimal program is the engine's own price of drawing it; what Kestro adds on top is the shell's.

Run through bench/run.sh, which builds the test configuration (for the control socket) and the
baseline program and provides a headless X session:
    python3 bench/pill_round_trip_bench.py build/test/kestro BASELINE build/test/web-dist"""

import functools
import http.server
import json
import os
import select
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "integration"))
os.environ.setdefault("KESTRO_BINARY", sys.argv[1] if len(sys.argv) > 1 else "")

from harness import Kestro  # noqa: E402

BASELINE = sys.argv[2]
PAGES_DIR = sys.argv[3]
RUNS = int(os.environ.get("KESTRO_BENCH_RUNS", "3"))

ROUND_TRIP = """
const bridge = window.__KESTRO_BRIDGE__;
for (let i = 0; i < 200; i++) await bridge.invoke('is_own_window', {hwndVal: 0});
const perCall = [];
for (let batch = 0; batch < 300; batch++) {
  const t0 = performance.now();
  for (let i = 0; i < 20; i++) await bridge.invoke('is_own_window', {hwndVal: 0});
  perCall.push((performance.now() - t0) / 20);
}
return perCall;
"""


def serve(directory):
    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
                                             functools.partial(Quiet, directory=directory))
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return f"http://127.0.0.1:{server.server_address[1]}/"


def baseline_round_trips(argv):
    home = tempfile.mkdtemp(prefix="kestro-baseline.")
    marker = b"baseline: round trips "
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=f"{home}/data", XDG_CACHE_HOME=f"{home}/cache")
    process = subprocess.Popen([BASELINE, *argv], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
    try:
        buffer = b""
        deadline = time.monotonic() + 120
        while marker not in buffer or not buffer.split(marker, 1)[1].count(b"\n"):
            ready, _, _ = select.select([process.stderr], [], [], max(0, deadline - time.monotonic()))
            chunk = os.read(process.stderr.fileno(), 65536) if ready else b""
            if not chunk:
                raise RuntimeError(f"{BASELINE} {argv}: no round trips reported")
            buffer += chunk
        return json.loads(buffer.split(marker, 1)[1].split(b"\n", 1)[0])
    finally:
        process.terminate()
        process.wait(timeout=10)
        subprocess.run(["rm", "-rf", home])


def kestro_round_trips():
    kestro = Kestro().wait_loaded()
    try:
        kestro.invoke("hide_main_window")
        time.sleep(1.0)
        hidden = kestro.eval(ROUND_TRIP)
        kestro.invoke("show_overlay_window", {"mode": "translate"})
        time.sleep(1.0)  # past the entrance
        shown = kestro.eval(ROUND_TRIP)
        kestro.invoke("hide_overlay_window", {"status": "abort"})
        return hidden, shown
    finally:
        kestro.stop()


def main():
    base = serve(PAGES_DIR)
    samples = {"engine": [], "engine_pill": [], "kestro": [], "kestro_pill": []}
    loads = []
    for _ in range(RUNS):
        loads.append(os.getloadavg()[0])
        samples["engine"] += baseline_round_trips(["--round-trip"])
        samples["engine_pill"] += baseline_round_trips(["--round-trip-beside-pill", base])
        hidden, shown = kestro_round_trips()
        samples["kestro"] += hidden
        samples["kestro_pill"] += shown
    m = {name: statistics.median(values) for name, values in samples.items()}
    print(f"page call with the status pill up: {RUNS} rounds of 6000 calls each, "
          f"load average {statistics.median(loads):.1f}")
    print("  ms a call (median)      pill hidden   pill shown, working   the pill's price")
    print(f"  minimal WebKitGTK       {m['engine']:9.3f}     {m['engine_pill']:9.3f}"
          f"             {m['engine_pill'] - m['engine']:+.3f}")
    print(f"  Kestro                  {m['kestro']:9.3f}     {m['kestro_pill']:9.3f}"
          f"             {m['kestro_pill'] - m['kestro']:+.3f}")
    print(f"  Kestro / minimal        {m['kestro'] / m['engine']:9.3f}     "
          f"{m['kestro_pill'] / m['engine_pill']:9.3f}")


if __name__ == "__main__":
    main()
