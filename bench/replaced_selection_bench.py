"""What the look at the target's selection costs a paste, printed as figures. Where one of
Kestro's own windows holds the primary selection (the user selected text in the review popup), a
Ctrl+V paste that replaces a selection first copies the target's selection, and where a GTK
editor dropped it, selects the text again beside the caret and copies it back.

Run through bench/run.sh, which builds the test configuration (for its control socket) and
provides a headless X session. Each paste is timed inside the main page around the page call. The
main page's own selection stands in for the popup's: it takes the primary selection the same way.

Cases, each against the plain paste into the same editor (no window of Kestro's holds PRIMARY):
  kept:            featherpad (Qt) keeps its selection: one copy before the paste
  dropped, after:  mousepad, selected rightwards: selected again with Shift+Left
  dropped, before: mousepad, selected leftwards: Shift+Left finds other text, then Shift+Right"""

import json
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "integration"))
os.environ.setdefault("KESTRO_BINARY", sys.argv[1] if len(sys.argv) > 1 else "")

from desktop_programs import Editor, QtEditor, clipboard  # noqa: E402
from timed_call import timed  # noqa: E402
from harness import Kestro, wait_for  # noqa: E402

RUNS = int(os.environ.get("KESTRO_BENCH_RUNS", "11"))
DOCUMENT = "The quick brown fox jumps over the lazy dog"
WORDS = "lazy dog"


TAKE_PRIMARY = """
let el = document.getElementById('bench-primary');
if (!el) {
  el = document.createElement('div');
  el.id = 'bench-primary';
  el.style.position = 'fixed';
  el.style.left = '-9999px';
  document.body.appendChild(el);
}
el.textContent = %s;
getSelection().selectAllChildren(el);
"""


def take_primary(kestro, run):
    text = f"text selected in Kestro {run}"
    kestro.eval(TAKE_PRIMARY % json.dumps(text))
    wait_for(lambda: clipboard("primary") == text, what="Kestro's window holds PRIMARY")


def select(editor, rightwards):
    if rightwards:
        editor.keys("ctrl+End", "ctrl+Left", "ctrl+Left", "shift+ctrl+Right", "shift+ctrl+Right")
    else:
        editor.select_last_words(2)


def paste_times(kestro, editor, own_primary, rightwards):
    samples, loads = [], []
    for run in range(RUNS):
        select(editor, rightwards)
        if own_primary:
            take_primary(kestro, run)
        loads.append(os.getloadavg()[0])
        ms, _ = timed(kestro, "write_and_paste_to_app", {
            "targetHwnd": editor.xid, "text": WORDS, "pasteCombo": "auto", "undoOriginal": WORDS})
        samples.append(ms)
        time.sleep(0.2)
    document = editor.text()
    if document != DOCUMENT:
        raise RuntimeError(f"the pastes changed the document: {document!r}")
    return samples, loads


def report(name, samples, base, loads):
    median = statistics.median(samples)
    extra = "" if base is None else f"   over the plain paste {median - base:+6.1f} ms"
    print(f"{name:32} median {median:6.1f} ms  (min {min(samples):.1f}, max {max(samples):.1f})"
          f"{extra}   load {statistics.median(loads):.1f} ({min(loads):.1f}-{max(loads):.1f})")


def main():
    kestro = Kestro().wait_loaded()
    try:
        print(f"runs: {RUNS} per case")
        for program, cases in ((Editor, [("dropped, caret after", True, True),
                                         ("dropped, caret before", True, False)]),
                               (QtEditor, [("kept", True, True)])):
            editor = program("bench", DOCUMENT)
            try:
                editor.activate()
                time.sleep(1.0)  # the figures are for an idle editor
                name = editor.command("")[0]
                plain, loads = paste_times(kestro, editor, False, True)
                report(f"{name}, plain", plain, None, loads)
                for label, own_primary, rightwards in cases:
                    samples, loads = paste_times(kestro, editor, own_primary, rightwards)
                    report(f"{name}, {label}", samples, statistics.median(plain), loads)
            finally:
                editor.close()
    finally:
        kestro.stop()


if __name__ == "__main__":
    main()
