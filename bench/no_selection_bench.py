"""How soon "No text selected" is said, in real, idle editors with nothing selected: a GTK editor
(mousepad), a Qt editor (featherpad), KDE's editor (kwrite, caret on an empty line and on a line
with text), gvim (holding an earlier Visual selection in the primary selection) and Emacs. Printed
per editor: the capture command as the page sees it, against the floor its fixed waits set, and
the whole hotkey press until the pill shows the failure, with the machine's load.

Run through bench/run.sh, or alone under a private X session with the program to measure (the
build of another branch, say) as the first argument:
  bash scripts/with-x-session.sh /usr/bin/python3 bench/no_selection_bench.py build/test/kestro

Floor of a capture that finds nothing, the sleeps it cannot do without: modifier release 40 +
settle 40, after clearing 30, after the copy message 30, one poll 50 = 190 ms (Emacs, which gets no
key, the same less the poll)."""

import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "integration"))
os.environ.setdefault("KESTRO_BINARY", sys.argv[1] if len(sys.argv) > 1 else "")

from desktop_programs import Editor, Emacs, GVim, KdeEditor, QtEditor, clipboard  # noqa: E402
from harness import Kestro, TestProvider, wait_for  # noqa: E402
from pipeline_driver import ENDINGS, PipelineDriver  # noqa: E402
from timed_call import TIMED  # noqa: E402

RUNS = int(os.environ.get("KESTRO_BENCH_RUNS", "11"))
FLOOR_MS = 40 + 40 + 30 + 30 + 50
DOCUMENT = "Kata pertama.\nSelamat pagi, apa kabar?\n\n"


def capture_ms(kestro):
    """The capture command timed inside the main page: (milliseconds, whether it found nothing)."""
    result = kestro.eval(TIMED % ('"capture_selected_text_from_app"', "{}"))
    return result["ms"], "error" in result["answer"]


def press_ms(driver):
    """Hotkey press to the pill's end, seen from outside (the page polled every 10 ms):
    (milliseconds, whether the pill showed the failure)."""
    before = len(driver.pill())
    started = time.monotonic()
    subprocess.run(["xdotool", "key", "ctrl+alt+1"], check=True)
    ending = wait_for(lambda: next((event[0] for event in driver.pill()[before:]
                                    if event[0] in ENDINGS), None),
                      timeout=30, interval=0.01, what="the pill's end")
    elapsed = (time.monotonic() - started) * 1000
    wait_for(lambda: driver.busy() == "no", what="the run to end")
    return elapsed, ending == "overlay-error"


def kwrite_line(editor):
    editor.keys("ctrl+Home", "End")


def kwrite_empty_line(editor):
    editor.keys("ctrl+End")


def gvim_earlier_selection(editor):
    editor.keys("Escape", "g", "g", "0", "v", "e")
    wait_for(lambda: clipboard("primary") == "Kata", what="the Visual selection")
    editor.keys("Escape")


def at_end(editor):
    editor.keys("ctrl+End")


CASES = [
    ("mousepad", lambda: Editor("bench-gtk", DOCUMENT), at_end),
    ("featherpad", lambda: QtEditor("bench-qt", DOCUMENT), at_end),
    ("kwrite, empty line", lambda: KdeEditor("bench-kde", DOCUMENT), kwrite_empty_line),
    ("kwrite, line with text", lambda: KdeEditor("bench-kde2", DOCUMENT), kwrite_line),
    ("gvim", lambda: GVim("bench-gvim", DOCUMENT), gvim_earlier_selection),
    ("emacs", lambda: Emacs("bench-emacs", DOCUMENT), at_end),
]


def main():
    provider = TestProvider()
    kestro = Kestro().wait_loaded()
    driver = PipelineDriver(kestro)
    driver.use_provider(provider.base("fast"))
    print(f"runs: {RUNS} per editor; floor of a capture that finds nothing: {FLOOR_MS} ms")
    try:
        for name, start, prepare in CASES:
            editor = start()
            try:
                editor.activate()
                time.sleep(1.0)  # let the editor settle: the figures are for an idle editor
                captures, presses, loads = [], [], []
                wrong = 0  # runs that took something for a selection
                for _ in range(RUNS):
                    prepare(editor)
                    loads.append(os.getloadavg()[0])
                    ms, nothing = capture_ms(kestro)
                    captures.append(ms)
                    time.sleep(0.2)
                    prepare(editor)
                    press, failed = press_ms(driver)
                    presses.append(press)
                    wrong += (not nothing) + (not failed)
                    time.sleep(0.3)
            finally:
                editor.close()
            capture = statistics.median(captures)
            print(f"{name:24} capture median {capture:7.1f} ms (min {min(captures):.1f}, max "
                  f"{max(captures):.1f}, ratio to floor {capture / FLOOR_MS:.2f})   press to "
                  f"failure median {statistics.median(presses):7.1f} ms (min {min(presses):.1f}, "
                  f"max {max(presses):.1f})   load {statistics.median(loads):.1f} "
                  f"({min(loads):.1f}-{max(loads):.1f})"
                  + (f"   SOMETHING TAKEN FOR A SELECTION in {wrong} of {2 * RUNS}" if wrong else ""))
    finally:
        kestro.stop()
        provider.stop()


if __name__ == "__main__":
    main()
