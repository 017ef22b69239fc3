"""Start-up time, memory and page-call round trip of the real program, printed as figures, each
as a ratio against the minimal WebKitGTK program (bench/webkit_baseline.cpp) measured in the same
rounds: for the round trip, the same sequence of calls against a handler that answers at once,
back to back and each after 100 ms idle (what each step of a hotkey run pays).

Memory is taken twice: 2 s after the pages have loaded, and at rest, 60 s after the main window
went to the tray (the minimal program simply idles as long). Beside each, and beside the start-up
time, the engine's own figure for the same work: the minimal program showing Kestro's own three
pages (the built page files, served from their folder through a scheme of its own, as Kestro
serves them from memory), without Kestro's shell around them.

Run through bench/run.sh, which builds the test configuration (for its control socket) and the
baseline program, and provides a headless X session. Rounds interleave the programs (the order
turns each round) so that both see the same machine; each ratio is the median of the rounds'
own ratios. The machine's 1-minute load is printed beside each figure: the machines are shared.

With KESTRO_BENCH_START_ONLY=1 only the start-up rounds run (Kestro against the one-view minimal
program and, given the page files, the minimal program loading Kestro's pages; no memory, round
trips or rest): the figure to watch while working on start-up."""

import json
import os
import select
import socket
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from process_memory import descendants, distinct_kib, pss_kib  # noqa: E402

KESTRO = sys.argv[1]
BASELINE = sys.argv[2]
PAGES_DIR = sys.argv[3] if len(sys.argv) > 3 else None  # the built page files (web-dist)
RUNS = int(os.environ.get("KESTRO_BENCH_RUNS", "11"))
REST_RUNS = int(os.environ.get("KESTRO_BENCH_REST_RUNS", "2"))
START_ONLY = os.environ.get("KESTRO_BENCH_START_ONLY") == "1"
REST_S = 60.0  # in the tray before the memory at rest is taken
ROUND_TRIP_RUNS = 3
SETTLE_S = 2.0  # let the web processes settle before measuring memory


def load():
    return os.getloadavg()[0]


class Started:
    def __init__(self, process, loaded, answered, home, load_at_start):
        self.process, self.loaded, self.answered = process, loaded, answered
        self.home, self.load = home, load_at_start


def start(argv, marker, pages, home, extra_env=None, answer_marker=None):
    """Starts a program and waits until it has reported `pages` pages loaded (and, given an
    answer marker, until the first page has reported that too); answers the time from exec to
    each page's reports, by page name."""
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=f"{home}/data", XDG_CACHE_HOME=f"{home}/cache",
               **(extra_env or {}))
    load_at_start = load()
    began = time.monotonic()
    process = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    loaded, answered = {}, {}
    buffer = b""
    while len(loaded) < pages or (answer_marker is not None and not answered):
        ready, _, _ = select.select([process.stderr], [], [], 30)
        if not ready:
            stop(process)
            raise RuntimeError(f"{argv[0]}: pages did not load")
        chunk = os.read(process.stderr.fileno(), 4096)
        if not chunk:
            raise RuntimeError(f"{argv[0]} ended during start-up")
        now = time.monotonic()
        buffer += chunk
        while b"\n" in buffer:
            line, buffer = buffer.split(b"\n", 1)
            for prefix, seen in ((marker, loaded), (answer_marker, answered)):
                if prefix is not None and line.startswith(prefix):
                    seen[line.decode().rsplit(" ", 1)[1]] = (now - began) * 1000
    return Started(process, loaded, answered, home, load_at_start)


def stop(process):
    process.terminate()
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def memory(process):
    time.sleep(SETTLE_S)
    tree = [process.pid] + descendants(process.pid)
    return distinct_kib(tree) / 1024, pss_kib(tree) / 1024, load()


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


# Single calls, each after the page has waited 100 ms: each step of a hotkey run comes after a
# wait (the capture's, the paste's, the provider's), when every hand-over between the processes'
# threads has to wake a processor first. The minimal program times the same loop.
AFTER_IDLE = """
const bridge = window.__KESTRO_BRIDGE__;
for (let i = 0; i < 50; i++) await bridge.invoke('is_own_window', {hwndVal: 0});
const perCall = [];
for (let i = 0; i < 100; i++) {
  await new Promise((resolve) => setTimeout(resolve, 100));
  const t0 = performance.now();
  await bridge.invoke('is_own_window', {hwndVal: 0});
  perCall.push(performance.now() - t0);
}
return perCall;
"""


# A call whose argument is 1 MiB of text: what a long selection costs on the way in.
LARGE_CALL = """
const bridge = window.__KESTRO_BRIDGE__;
const big = 'x'.repeat(1 << 20);
const times = [];
for (let i = 0; i < 30; i++) {
  const t0 = performance.now();
  await bridge.invoke('is_own_window', {hwndVal: 0, unread: big});
  times.push(performance.now() - t0);
}
return times.slice(5);
"""


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def loads(values):
    return f"load {statistics.median(values):.1f} ({min(values):.1f}-{max(values):.1f})"


def spread(values, unit):
    return (f"median {statistics.median(values):7.1f} {unit} "
            f"(min {min(values):.1f}, max {max(values):.1f})")


def run_kestro(samples, run):
    home = tempfile.mkdtemp(prefix="kestro-bench.")
    try:
        # The engine's own load-finished event, as for the baseline program; "page loaded" comes
        # when the page has also answered a script, which the baseline is not asked to do.
        started = start([KESTRO], b"kestro-test: page load finished ", 3, home,
                        {"KESTRO_TEST_SOCKET": f"{home}/control.sock"},
                        answer_marker=b"kestro-test: page loaded main")
        try:
            samples["k_main"].append(started.loaded["main"])
            samples["k_answers"].append(started.answered["main"])
            samples["k_all"].append(max(started.loaded.values()))
            samples["start_load"].append(started.load)
            if START_ONLY:
                return
            distinct, pss, at = memory(started.process)
            samples["k_mem"].append(distinct)
            samples["k_pss"].append(pss)
            samples["mem_load"].append(at)
            if run < ROUND_TRIP_RUNS:
                samples["rt_load"].append(load())
                samples["round_trips"] += eval_in(home, ROUND_TRIP)
                samples["after_idle"] += eval_in(home, AFTER_IDLE)
                samples["large_calls"] += eval_in(home, LARGE_CALL)
        finally:
            stop(started.process)
    finally:
        subprocess.run(["rm", "-rf", home])


def baseline_round_trips(*modes):
    """The minimal program's own times of the bench's call loop (milliseconds a call, per batch),
    in the round-trip mode named (`--round-trip`, or `--round-trip-beside-pill BASE`)."""
    home = tempfile.mkdtemp(prefix="kestro-baseline.")
    marker = b"baseline: round trips "
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=f"{home}/data", XDG_CACHE_HOME=f"{home}/cache")
    process = subprocess.Popen([BASELINE, *modes], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
    try:
        buffer = b""
        deadline = time.monotonic() + 120
        while marker not in buffer or not buffer.split(marker, 1)[1].count(b"\n"):
            ready, _, _ = select.select([process.stderr], [], [], max(0, deadline - time.monotonic()))
            chunk = os.read(process.stderr.fileno(), 65536) if ready else b""
            if not chunk:
                raise RuntimeError(f"{BASELINE}: no round trips reported")
            buffer += chunk
        return json.loads(buffer.split(marker, 1)[1].split(b"\n", 1)[0])
    finally:
        stop(process)
        subprocess.run(["rm", "-rf", home])


def run_baseline_round_trips(samples):
    """The engine's floor for a page call: the baseline page times the bench's own call loop."""
    samples["rt_load"].append(load())
    samples["b_round_trips"] += baseline_round_trips("--round-trip")
    samples["b_after_idle"] += baseline_round_trips("--round-trip-after-idle")


def run_baseline(samples, views, pages=None):
    home = tempfile.mkdtemp(prefix="kestro-baseline.")
    argv = [BASELINE, "--pages", pages] if pages else [BASELINE, "--views", str(views)]
    try:
        started = start(argv, b"baseline: page loaded ", views, home)
        try:
            if pages:
                samples["p_main"].append(started.loaded["1"])
                if not START_ONLY:
                    samples["p_mem"].append(memory(started.process)[0])
            elif views == 1:
                samples["b_main"].append(started.loaded["1"])
                samples["start_load"].append(started.load)
            else:
                samples["b_all"].append(max(started.loaded.values()))
                distinct, pss, at = memory(started.process)
                samples["b_mem"].append(distinct)
                samples["b_pss"].append(pss)
                samples["mem_load"].append(at)
        finally:
            stop(started.process)
    finally:
        subprocess.run(["rm", "-rf", home])


def run_rest(samples, pages):
    """The three programs at once: Kestro with its main window sent to the tray 2 s after its
    pages loaded, the minimal program idling, and (given the pages' server) the minimal program
    with Kestro's pages, its first window hidden likewise; each measured REST_S later."""
    homes = [tempfile.mkdtemp(prefix="kestro-rest.") for _ in range(3)]
    running = []
    try:
        kestro = start([KESTRO], b"kestro-test: page load finished ", 3, homes[0],
                       {"KESTRO_TEST_SOCKET": f"{homes[0]}/control.sock"},
                       answer_marker=b"kestro-test: page loaded main")
        running.append(kestro)
        baseline = start([BASELINE, "--views", "3"], b"baseline: page loaded ", 3, homes[1])
        running.append(baseline)
        with_pages = None
        if pages:
            with_pages = start([BASELINE, "--pages", pages, "--rest"], b"baseline: page loaded ", 3,
                               homes[2])
            running.append(with_pages)
        time.sleep(2)
        eval_in(homes[0], "await window.__KESTRO_BRIDGE__.invoke('hide_main_window', {});"
                          " return true;")
        time.sleep(REST_S)
        for key, program in (("k_rest", kestro), ("b_rest", baseline), ("p_rest", with_pages)):
            if program is not None:
                tree = [program.process.pid] + descendants(program.process.pid)
                samples[key].append(distinct_kib(tree) / 1024)
        samples["rest_load"].append(load())
    finally:
        for program in running:
            stop(program.process)
        for home in homes:
            subprocess.run(["rm", "-rf", home])


def main():
    samples = {name: [] for name in ("k_main", "k_answers", "k_all", "k_mem", "k_pss", "b_main", "b_all",
                                     "b_mem", "b_pss", "p_main", "p_mem", "start_load", "mem_load",
                                     "rt_load", "round_trips", "b_round_trips", "after_idle",
                                     "b_after_idle", "large_calls", "k_rest", "b_rest", "p_rest", "rest_load")}
    pages = os.path.abspath(PAGES_DIR) if PAGES_DIR else None
    programs = [lambda run: run_kestro(samples, run), lambda run: run_baseline(samples, 1)]
    if not START_ONLY:
        programs.append(lambda run: run_baseline(samples, 3))
    if pages:
        programs.append(lambda run: run_baseline(samples, 3, pages))
    for run in range(RUNS):
        for turn in range(len(programs)):
            programs[(run + turn) % len(programs)](run)
        if run < ROUND_TRIP_RUNS and not START_ONLY:
            run_baseline_round_trips(samples)
    for _ in range(0 if START_ONLY else REST_RUNS):
        run_rest(samples, pages)

    start_ratios = [k / b for k, b in zip(samples["k_main"], samples["b_main"])]
    memory_ratios = [k / b for k, b in zip(samples["k_mem"], samples["b_mem"])]
    print(f"runs: {RUNS}, interleaved with the minimal WebKitGTK program"
          f" (one inline page; three related views for memory)")
    print(f"exec to main page loaded:        Kestro {spread(samples['k_main'], 'ms')}"
          f"   baseline {spread(samples['b_main'], 'ms')}")
    print(f"  ratio {statistics.median(start_ratios):.3f} (rounds {min(start_ratios):.3f}"
          f"-{max(start_ratios):.3f})   goal <= 1.05   {loads(samples['start_load'])}")
    if samples["p_main"]:
        engine_ratios = [k / p for k, p in zip(samples["k_main"], samples["p_main"])]
        print(f"  the engine's own figure for the same main page (the minimal program loading"
              f" Kestro's): {spread(samples['p_main'], 'ms')}")
        print(f"    Kestro against it: ratio {statistics.median(engine_ratios):.3f} (rounds"
              f" {min(engine_ratios):.3f}-{max(engine_ratios):.3f})")
    print(f"exec to main page answering a script (Kestro only): {spread(samples['k_answers'], 'ms')}")
    if START_ONLY:
        return
    print(f"exec to all three pages loaded:  Kestro {spread(samples['k_all'], 'ms')}"
          f"   baseline {spread(samples['b_all'], 'ms')}")
    print(f"memory, distinct physical, whole process tree:  Kestro {spread(samples['k_mem'], 'MB')}"
          f"   baseline {spread(samples['b_mem'], 'MB')}")
    print(f"  ratio {statistics.median(memory_ratios):.3f} (rounds {min(memory_ratios):.3f}"
          f"-{max(memory_ratios):.3f})   goal <= 1.10   {loads(samples['mem_load'])}")
    if samples["p_mem"]:
        engine = statistics.median(samples["p_mem"])
        print(f"  the engine's own figure for the same three pages (the minimal program showing"
              f" them): {spread(samples['p_mem'], 'MB')}")
        print(f"    Kestro against it: ratio {statistics.median(samples['k_mem']) / engine:.3f};"
              f" the pages against the minimal program's own:"
              f" ratio {engine / statistics.median(samples['b_mem']):.3f}")
    if samples["k_rest"]:
        rest_ratios = [k / b for k, b in zip(samples["k_rest"], samples["b_rest"])]
        print(f"memory at rest, {REST_S:.0f} s after the main window went to the tray"
              f" ({len(samples['k_rest'])} rounds):  Kestro {spread(samples['k_rest'], 'MB')}"
              f"   baseline {spread(samples['b_rest'], 'MB')}")
        print(f"  ratio {statistics.median(rest_ratios):.3f} (rounds {min(rest_ratios):.3f}"
              f"-{max(rest_ratios):.3f})   goal <= 1.05   {loads(samples['rest_load'])}")
        if samples["p_rest"]:
            engine = statistics.median(samples["p_rest"])
            print(f"  the engine's own figure, its first window hidden likewise:"
                  f" {spread(samples['p_rest'], 'MB')}   Kestro against it: ratio"
                  f" {statistics.median(samples['k_rest']) / engine:.3f}")
    print(f"memory, PSS (moves with other WebKit users):   Kestro {spread(samples['k_pss'], 'MB')}"
          f"   baseline {spread(samples['b_pss'], 'MB')}")
    trips, floor = samples["round_trips"], samples["b_round_trips"]
    print(f"page-call round trip:            median {statistics.median(trips):7.3f} ms,"
          f" p99 {percentile(trips, 0.99):.3f} ms   goal <= 0.3 ms"
          f"   ({len(trips)} batches of 20 sequential calls)   {loads(samples['rt_load'])}")
    print(f"  baseline handler answering at once: median {statistics.median(floor):7.3f} ms,"
          f" p99 {percentile(floor, 0.99):.3f} ms   ratio of medians"
          f" {statistics.median(trips) / statistics.median(floor):.3f}")
    idle, idle_floor = samples["after_idle"], samples["b_after_idle"]
    # The page's clock counts whole milliseconds; a call starts at no particular point of one, so
    # the mean of the counted times is the calls' mean time.
    print(f"page call after 100 ms idle (a run's step): mean {statistics.mean(idle):6.2f} ms,"
          f" p90 {percentile(idle, 0.9):.0f} ms   goal per step <= 2 ms   ({len(idle)} calls)"
          f"   {loads(samples['rt_load'])}")
    print(f"  baseline handler answering at once: mean {statistics.mean(idle_floor):6.2f} ms,"
          f" p90 {percentile(idle_floor, 0.9):.0f} ms   ratio of means"
          f" {statistics.mean(idle) / statistics.mean(idle_floor):.3f}")
    large = samples["large_calls"]
    print(f"page call with a 1 MiB argument: median {statistics.median(large):7.2f} ms,"
          f" p90 {percentile(large, 0.9):.2f} ms   ({len(large)} calls)   {loads(samples['rt_load'])}")


if __name__ == "__main__":
    main()
