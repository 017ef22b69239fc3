"""Start-up time, memory and page-call round trip of the real program, printed as figures.

Run through bench/run.sh, which builds the test configuration (for its control socket) and
provides a headless X session. Figures are medians over several runs: the machines are shared."""

import json
import os
import select
import socket
import statistics
import subprocess
import sys
import tempfile
import time

KESTRO = sys.argv[1]
RUNS = int(os.environ.get("KESTRO_BENCH_RUNS", "7"))


def descendants(pid):
    children = []
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/children") as f:
                children += [int(c) for c in f.read().split()]
    except OSError:
        pass
    tree = list(children)
    for child in children:
        tree += descendants(child)
    return tree


def pss_kib(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        return 0
    return 0


def start(home):
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=f"{home}/data", XDG_CACHE_HOME=f"{home}/cache",
               KESTRO_TEST_SOCKET=f"{home}/control.sock")
    began = time.monotonic()
    process = subprocess.Popen([KESTRO], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    loaded = {}
    buffer = b""
    while len(loaded) < 3:
        ready, _, _ = select.select([process.stderr], [], [], 30)
        if not ready:
            raise RuntimeError("pages did not load")
        chunk = os.read(process.stderr.fileno(), 4096)
        if not chunk:
            raise RuntimeError("Kestro ended during start-up")
        now = time.monotonic()
        buffer += chunk
        while b"\n" in buffer:
            line, buffer = buffer.split(b"\n", 1)
            if line.startswith(b"kestro-test: page loaded "):
                loaded[line.decode().rsplit(" ", 1)[1]] = now - began
    return process, loaded


def stop(process):
    process.terminate()
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def eval_in(home, script, window="main"):
    conn = socket.socket(socket.AF_UNIX)
    conn.connect(f"{home}/control.sock")
    f = conn.makefile("rw")
    f.write(json.dumps({"id": 1, "op": "eval", "window": window, "script": script}) + "\n")
    f.flush()
    answer = json.loads(f.readline())
    conn.close()
    if not answer["ok"]:
        raise RuntimeError(answer["error"])
    return answer["value"]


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


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def main():
    main_loaded, all_loaded, pss, round_trips = [], [], [], []
    for run in range(RUNS):
        home = tempfile.mkdtemp(prefix="kestro-bench.")
        process, loaded = start(home)
        try:
            main_loaded.append(loaded["main"] * 1000)
            all_loaded.append(max(loaded.values()) * 1000)
            time.sleep(2.0)  # let the web processes settle before measuring memory
            tree = [process.pid] + descendants(process.pid)
            pss.append(sum(pss_kib(pid) for pid in tree) / 1024)
            if run < 3:
                round_trips += eval_in(home, ROUND_TRIP)
        finally:
            stop(process)
            subprocess.run(["rm", "-rf", home])

    print(f"runs: {RUNS}")
    print(f"exec to main page loaded:      median {statistics.median(main_loaded):7.1f} ms"
          f"   (min {min(main_loaded):.1f}, max {max(main_loaded):.1f})   goal <= 600 ms")
    print(f"exec to all three pages loaded: median {statistics.median(all_loaded):7.1f} ms")
    print(f"memory, whole process tree:    median {statistics.median(pss):7.1f} MB PSS"
          f"   (min {min(pss):.1f}, max {max(pss):.1f})   goal <= 200 MB")
    print(f"page-call round trip:          median {statistics.median(round_trips):7.3f} ms,"
          f" p99 {percentile(round_trips, 0.99):.3f} ms   goal <= 0.3 ms"
          f"   ({len(round_trips)} batches of 20 sequential calls)")


if __name__ == "__main__":
    main()
