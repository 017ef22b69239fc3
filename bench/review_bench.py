"""The review popup's two figures: the popup hotkey over a selection in mousepad, the local test
server streaming the answer.

- First streamed piece on screen: from the server writing the answer's first piece to the popup's
  first frame that shows it in its mapped window, and from the hotkey to that frame.
- A long answer (20 000 characters by default, streamed word by word with no pause) on screen
  whole: from the server writing its last piece to the first frame that shows the finished
  answer, and from the hotkey to that frame. A popup that redraws on every piece falls behind
  here by seconds.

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
LONG_RUNS = int(os.environ.get("KESTRO_BENCH_REVIEW_LONG_RUNS", "7"))
LONG_CHARS = int(os.environ.get("KESTRO_BENCH_REVIEW_LONG_CHARS", "20000"))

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

# Notes the page-clock time of the first frame that shows the finished answer (the stream over,
# the result's text whole) in a visible window.
WATCH_WHOLE = """
window.__whole = null;
const now = () => performance.timeOrigin + performance.now();
const check = () => {
  const stage = document.querySelector('[data-streaming]');
  const result = document.querySelector('.result');
  if (window.__whole !== null || document.visibilityState !== 'visible' || !stage ||
      stage.dataset.streaming !== 'false' || !result || result.textContent.length < %d) return;
  requestAnimationFrame(() => requestAnimationFrame(() => {
    if (window.__whole === null) window.__whole = now();
  }));
};
if (window.__watch) { window.__watch.disconnect(); document.removeEventListener('visibilitychange', window.__check); }
window.__check = check;
window.__watch = new MutationObserver(check);
window.__watch.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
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


def use_provider(kestro, base):
    base = json.dumps(base)
    kestro.eval(
        "const doc = JSON.parse(localStorage.getItem('kestro_settings_v1') || '{}');"
        "doc.activeProvider = 'custom';"
        f"doc.customBaseUrls = {{ ...(doc.customBaseUrls || {{}}), custom: {base} }};"
        "localStorage.setItem('kestro_settings_v1', JSON.stringify(doc));")


def dismiss(kestro, review_xid):
    wait_for(lambda: harness.active_window() == review_xid, what="popup focused")
    xdotool("key", "Escape")
    wait_for(lambda: kestro.eval(
        "return document.querySelector('#busy-badge')?.dataset.busy === 'no';"),
        timeout=20, what="the run over")


def chat_entry(provider, index, key):
    """The server's log entry of the index-th chat once it carries key."""
    return wait_for(lambda: (lambda r: r[index] if len(r) > index and key in r[index] else None)(
        provider.requests_to("/chat/completions")), what=f"the server's {key}")


def first_piece_runs(kestro, provider, offset, review_xid):
    """(first piece written → on screen, hotkey → on screen) per run, in ms."""
    editor = Editor("bench", "Selamat pagi dunia")
    try:
        latencies = []
        for _ in range(RUNS):
            editor.activate()
            editor.select_last_words(3)
            kestro.eval(WATCH, window="review")
            chats = len(provider.requests_to("/chat/completions"))
            pressed = time.time()
            xdotool("key", "ctrl+alt+2")
            shown = wait_for(lambda: kestro.eval("return window.__shown;", window="review"),
                             timeout=20, what="the result on screen")
            entry = chat_entry(provider, chats, "first_piece_at")
            on_screen = shown / 1000 - offset
            latencies.append(((on_screen - entry["first_piece_at"]) * 1000, (on_screen - pressed) * 1000))
            dismiss(kestro, review_xid)
        return latencies
    finally:
        editor.close()


def long_text(chars):
    words = "Selamat pagi dunia, ini adalah teks yang panjang untuk diterjemahkan 日本語 dengan baik.".split()
    text, index = [], 0
    while sum(len(w) + 1 for w in text) < chars:
        text.append(words[index % len(words)])
        index += 1
        if index % 12 == 0:
            text[-1] += "\n"
    return " ".join(text)[:chars].strip()


def long_answer_runs(kestro, provider, offset, review_xid):
    """(last piece → whole answer on screen, hotkey → whole answer on screen) per run, in ms."""
    text = long_text(LONG_CHARS)
    answer = len("[test reply] " + text)
    editor = Editor("bench-long", text)
    use_provider(kestro, provider.base("fast"))
    try:
        figures = []
        for _ in range(LONG_RUNS):
            editor.activate()
            editor.keys("ctrl+a")
            kestro.eval(WATCH_WHOLE % answer, window="review")
            chats = len(provider.requests_to("/chat/completions"))
            pressed = time.time()
            xdotool("key", "ctrl+alt+2")
            whole = wait_for(lambda: kestro.eval("return window.__whole;", window="review"),
                             timeout=120, interval=0.1, what="the whole answer on screen")
            entry = chat_entry(provider, chats, "last_piece_at")
            on_screen = whole / 1000 - offset
            figures.append(((on_screen - entry["last_piece_at"]) * 1000, (on_screen - pressed) * 1000))
            dismiss(kestro, review_xid)
        return figures
    finally:
        editor.close()


def main():
    provider = TestProvider()
    kestro = Kestro().wait_loaded()
    try:
        use_provider(kestro, provider.base())
        offset = clock_offset(kestro)
        review_xid = kestro.windows()["review"]["xid"]
        runs = first_piece_runs(kestro, provider, offset, review_xid)
        latencies = sorted(r[0] for r in runs)
        after_key = sorted(r[1] for r in runs)
        load = os.getloadavg()[0]
        print(f"review popup, first streamed piece on screen: median {statistics.median(latencies):.1f} ms, "
              f"min {latencies[0]:.1f} ms, max {latencies[-1]:.1f} ms over {len(latencies)} runs; "
              f"{statistics.median(after_key):.0f} ms after the hotkey (max {after_key[-1]:.0f}) "
              f"(load average {load:.1f})")
        figures = long_answer_runs(kestro, provider, offset, review_xid)
        after_last = sorted(f[0] for f in figures)
        after_key = sorted(f[1] for f in figures)
        load = os.getloadavg()[0]
        print(f"review popup, {LONG_CHARS}-character answer whole on screen: "
              f"median {statistics.median(after_last):.0f} ms after its last piece "
              f"(max {after_last[-1]:.0f}), {statistics.median(after_key):.0f} ms after the hotkey "
              f"(max {after_key[-1]:.0f}) over {len(figures)} runs (load average {load:.1f})",
              flush=True)
    finally:
        kestro.stop()
        provider.stop()


if __name__ == "__main__":
    main()
