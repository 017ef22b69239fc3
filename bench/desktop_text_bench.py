"""Capture and paste time in a real, idle editor (mousepad) against the floor their fixed sleeps
set, printed as figures.

Run through bench/run.sh, which builds the test configuration (for its control socket) and
provides a headless X session. Each command is timed inside the main page around the page
call, so the figure is the command as a page sees it (the bridge adds about 0.3 ms).

Floors, the sum of the sleeps the commands prescribe when nothing is in their way:
  capture: modifier release 40 + settle 40, after clearing 30, after the copy message 30,
           first poll 50                                             = 190 ms
  paste:   after the clipboard write 60, after focusing 80, modifier release 40 + 30,
           after the keystrokes 50                                   = 260 ms"""

import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "integration"))
os.environ.setdefault("KESTRO_BINARY", sys.argv[1] if len(sys.argv) > 1 else "")

from desktop_programs import Editor  # noqa: E402
from timed_call import timed  # noqa: E402
from harness import Kestro  # noqa: E402

RUNS = int(os.environ.get("KESTRO_BENCH_RUNS", "21"))
CAPTURE_FLOOR_MS = 40 + 40 + 30 + 30 + 50
PASTE_FLOOR_MS = 60 + 80 + 40 + 30 + 50


def report(name, samples, floor, loads):
    median = statistics.median(samples)
    print(f"{name:8} median {median:6.1f} ms  (min {min(samples):.1f}, max {max(samples):.1f})"
          f"   floor {floor} ms   ratio {median / floor:.3f}   goal <= 1.10"
          f"   load {statistics.median(loads):.1f} ({min(loads):.1f}-{max(loads):.1f})")


def main():
    kestro = Kestro().wait_loaded()
    editor = Editor("bench", "The quick brown fox jumps over the lazy dog")
    captures, pastes, loads = [], [], []
    try:
        editor.activate()
        time.sleep(1.0)  # let the editor settle: the figures are for an idle editor
        for _ in range(RUNS):
            editor.select_last_words(2)
            loads.append(os.getloadavg()[0])
            ms, answer = timed(kestro, "capture_selected_text_from_app", {})
            assert answer["text"] == "lazy dog", answer
            captures.append(ms)
            time.sleep(0.2)
            ms, answer = timed(kestro, "write_and_paste_to_app", {
                "targetHwnd": editor.xid, "text": "lazy dog", "pasteCombo": "auto"})
            pastes.append(ms)
            time.sleep(0.2)
        attempts = kestro.stdout().count("Captured selection on attempt 1 ")
    finally:
        editor.close()
        kestro.stop()

    print(f"runs: {RUNS} (captures answered on the first poll: {attempts})")
    report("capture", captures, CAPTURE_FLOOR_MS, loads)
    report("paste", pastes, PASTE_FLOOR_MS, loads)


if __name__ == "__main__":
    main()
