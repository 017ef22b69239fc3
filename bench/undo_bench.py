"""Undo time in a GTK editor (mousepad) and a Qt editor (featherpad), printed as figures.

An undo re-selects the inserted text with runs of Shift+Left and waits, within a limit of 3 s a
run, until the editor has handled them before it copies the selection back. An editor that
never signals that it has caught up pays the whole limit on every run; one that does costs the
undo's own sleeps plus the editor's real work. A window that let a wait run out is not waited
for again for 10 s, so the undos here lie further apart than that, as a user's do.

Run through bench/run.sh, which builds the test configuration (for its control socket) and
provides a headless X session. Each undo is timed inside the main page around the page call.

Floor, the sum of the sleeps an undo of one run of keys prescribes when nothing is in its way:
  modifier release 40 + settle 40, after focusing 80, after the run 8 + 40, then the copy-back's
  capture (190) and the restoring paste (260)                         = 658 ms"""

import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "integration"))
os.environ.setdefault("KESTRO_BINARY", sys.argv[1] if len(sys.argv) > 1 else "")

from desktop_programs import Editor, QtEditor  # noqa: E402
from timed_call import timed  # noqa: E402
from harness import Kestro  # noqa: E402

RUNS = int(os.environ.get("KESTRO_BENCH_RUNS", "7"))
SPACING_S = 10.5
UNDO_FLOOR_MS = 40 + 40 + 80 + 8 + 40 + 190 + 260
INSERTED = ("Der schnelle braune Fuchs springt über den faulen Hund. " * 2)[:90]


def undo_times(kestro, editor):
    samples = []
    editor.activate()
    time.sleep(1.0)  # let the editor settle: the figures are for an idle editor
    last = 0.0
    for _ in range(RUNS):
        time.sleep(max(0.0, last + SPACING_S - time.monotonic()))
        last = time.monotonic()
        editor.keys("ctrl+a", "BackSpace")
        editor.type("Intro: ")
        answer = kestro.invoke("write_and_paste_to_app", {
            "targetHwnd": editor.xid, "text": INSERTED, "undoOriginal": "kurz"})
        assert answer == {"ok": True}, answer
        time.sleep(0.3)
        ms, result = timed(kestro, "undo_last_replace", {})
        assert result["status"] == "undone", result
        samples.append(ms)
        time.sleep(0.2)
    return samples


def report(name, samples):
    median = statistics.median(samples)
    print(f"{name:18} median {median:7.1f} ms  (min {min(samples):.1f}, max {max(samples):.1f})"
          f"   floor {UNDO_FLOOR_MS} ms   ratio {median / UNDO_FLOOR_MS:.3f}")


def main():
    kestro = Kestro().wait_loaded()
    figures = []
    try:
        for label, kind in (("undo, GTK editor", Editor), ("undo, Qt editor", QtEditor)):
            editor = kind("undobench")
            try:
                figures.append((label, undo_times(kestro, editor)))
            finally:
                editor.close()
    finally:
        kestro.stop()
    print(f"runs: {RUNS}, {len(INSERTED)} characters re-selected, load {os.getloadavg()[0]:.1f}")
    for label, samples in figures:
        report(label, samples)


if __name__ == "__main__":
    main()
