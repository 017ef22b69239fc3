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

import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "integration"))
sys.path.insert(0, HERE)
os.environ.setdefault("KESTRO_BINARY", sys.argv[1] if len(sys.argv) > 1 else "")

from harness import Kestro  # noqa: E402
# The same arguments as the shell bench's: its call loop, its page files, its baseline reader.
from shell_bench import PAGES_DIR, ROUND_TRIP, baseline_round_trips  # noqa: E402

RUNS = int(os.environ.get("KESTRO_BENCH_RUNS", "3"))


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
    base = os.path.abspath(PAGES_DIR)
    samples = {"engine": [], "engine_pill": [], "kestro": [], "kestro_pill": []}
    loads = []
    for _ in range(RUNS):
        loads.append(os.getloadavg()[0])
        samples["engine"] += baseline_round_trips("--round-trip")
        samples["engine_pill"] += baseline_round_trips("--round-trip-beside-pill", base)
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
