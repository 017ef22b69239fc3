"""First streamed piece to the review popup on screen: the popup hotkey over a selection in
mousepad, the local test server streaming the answer, and the time from the server writing the
answer's first piece to the review popup's first frame that shows it in its mapped window.

Run through bench/run.sh. The server notes when it wrote the first piece (seconds since the
epoch); the review page notes, on its own clock, the frame after which the result is in the
document and the window is visible. The page clock's offset from this process's clock is measured
first and taken out; WebKit rounds the page clock to whole milliseconds."""

import json
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "integration"))

import harness  # noqa: E402
from desktop_programs import Editor  # noqa: E402
from harness import Kestro, TestProvider, wait_for, xdotool  # noqa: E402

harness.KESTRO = sys.argv[1]
RUNS = int(os.environ.get("KESTRO_BENCH_REVIEW_RUNS", "20"))

# Notes the page-clock time of the first frame that shows a non-empty result in a visible window.
WATCH = """
window.__shown = null;
const now = () => performance.timeOrigin + performance.now();
const check = () => {
  const result = document.querySelector('.result');
  if (window.__shown !== null || document.visibilityState !== 'visible' || !result ||
      result.textContent === '') return;
  requestAnimationFrame(() => requestAnimationFrame(() => {
    if (window.__shown === null) window.__shown = now();
  }));
};
if (window.__watch) { window.__watch.disconnect(); document.removeEventListener('visibilitychange', window.__check); }
window.__check = check;
window.__watch = new MutationObserver(check);
window.__watch.observe(document.body, { subtree: true, childList: true, characterData: true });
document.addEventListener('visibilitychange', check);
"""


def clock_offset(kestro):
    """Page clock minus this process's clock, from the quickest of many exchanges."""
    best = None
    for _ in range(100):
        before = time.time()
        page = kestro.eval("return performance.timeOrigin + performance.now();", window="review")
        after = time.time()
        if best is None or after - before < best[0]:
            best = (after - before, page / 1000 - (before + after) / 2)
    return best[1]


def main():
    provider = TestProvider()
    kestro = Kestro().wait_loaded()
    editor = Editor("bench", "Selamat pagi dunia")
    try:
        base = json.dumps(provider.base())
        kestro.eval(
            "const doc = JSON.parse(localStorage.getItem('kestro_settings_v1') || '{}');"
            "doc.activeProvider = 'custom';"
            f"doc.customBaseUrls = {{ ...(doc.customBaseUrls || {{}}), custom: {base} }};"
            "localStorage.setItem('kestro_settings_v1', JSON.stringify(doc));")
        offset = clock_offset(kestro)
        review_xid = kestro.windows()["review"]["xid"]
        latencies = []
        for _ in range(RUNS):
            editor.activate()
            editor.select_last_words(3)
            kestro.eval(WATCH, window="review")
            chats = len(provider.requests_to("/chat/completions"))
            xdotool("key", "ctrl+alt+2")
            shown = wait_for(lambda: kestro.eval("return window.__shown;", window="review"),
                             timeout=20, what="the result on screen")
            entry = wait_for(lambda: (lambda r: r[chats] if len(r) > chats and
                                      "first_piece_at" in r[chats] else None)(
                provider.requests_to("/chat/completions")), what="the server's first piece")
            latencies.append((shown / 1000 - offset - entry["first_piece_at"]) * 1000)
            wait_for(lambda: harness.active_window() == review_xid, what="popup focused")
            xdotool("key", "Escape")
            wait_for(lambda: kestro.eval(
                "return document.querySelector('#busy-badge')?.dataset.busy === 'no';"),
                timeout=20, what="the run over")
        latencies.sort()
        print(f"review popup, first streamed piece on screen: median {statistics.median(latencies):.1f} ms, "
              f"min {latencies[0]:.1f} ms, max {latencies[-1]:.1f} ms over {len(latencies)} runs "
              f"(load average {os.getloadavg()[0]:.1f})")
    finally:
        editor.close()
        kestro.stop()
        provider.stop()


if __name__ == "__main__":
    main()
