"""How long the review popup takes to show a finished result with its changed words marked, for
long and awkward texts: from the main window sending "review-show" to the result, with its marks,
laid out in the review page's document. The word comparison runs inside that time, on the page's
only thread, so a slow comparison freezes the popup's keys for as long.

Run through bench/run.sh. Each figure is the median over KESTRO_BENCH_HIGHLIGHT_RUNS runs; the
two pages share one web process and so one clock. Every run starts both texts with a word of its
own, so the page compares them again. Each pair is shown with the highlight turned off as well:
the difference is what the comparison and the marks cost, the rest is sending and laying out the
text."""

import json
import os
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "integration"))

import harness  # noqa: E402
from harness import Kestro, wait_for  # noqa: E402

harness.KESTRO = sys.argv[1]
RUNS = int(os.environ.get("KESTRO_BENCH_HIGHLIGHT_RUNS", "7"))
CHARS = 20000

# Notes, on the page clock, when the expected result is in the review page's document whole
# (laid out) with its marks counted. A mutation observer's callback runs right after the render.
WATCH = """
const want = %s;
window.__seen = null;
if (window.__watch) window.__watch.disconnect();
window.__watch = new MutationObserver(() => {
  const result = document.querySelector('.result');
  if (window.__seen !== null || !result || result.textContent !== want) return;
  result.getBoundingClientRect();
  const marks = document.querySelectorAll('mark.chg').length;
  window.__seen = [performance.timeOrigin + performance.now(), marks];
  window.__watch.disconnect();
});
window.__watch.observe(document.body, { subtree: true, childList: true, characterData: true });
"""

# The main window sends "review-show" as the main page does; answers the page-clock time it did.
SHOW = """
const sent = performance.timeOrigin + performance.now();
await window.__KESTRO_BRIDGE__.emitTo('review', 'review-show', %s);
return sent;
"""


def repeat_to(piece, chars):
    return (piece * (chars // len(piece) + 1))[:chars]


def edited_words(words, every):
    """The words with every so many of them changed."""
    return [w.upper() if i % every == 0 else w for i, w in enumerate(words)]


def cases():
    prose = "the quick brown fox jumps over the lazy dog while the cat sleeps ".split()
    long_prose = repeat_to(" ".join(prose) + " ", CHARS).strip()
    near_limit = (prose * 40)[:490]
    cjk = repeat_to("我们今天去公园散步，天气很好。 ", CHARS).strip()
    thai = repeat_to("วันนี้อากาศดีมาก เราไปเดินเล่นที่สวน ", CHARS).strip()
    family = "\U0001F468\u200D\U0001F469\u200D\U0001F467"
    emoji_word = "a" + family * ((CHARS - 2) // len(family)) + "b"
    dashes = "a" + "-" * (CHARS - 2) + "b"
    lines = "\n".join(f"line {i} of the list" for i in range(2000))
    return [
        ("prose, 20000 characters each side, every 20th word changed", long_prose,
         " ".join(edited_words(long_prose.split(" "), 20))),
        ("prose, 490 words each side (the largest table), every 5th word changed",
         " ".join(near_limit), " ".join(edited_words(near_limit, 5))),
        ("Chinese, 20000 characters, a space every 16", cjk, cjk.replace("公园", "花园")),
        ("Thai, 20000 characters", thai, thai.replace("สวน", "ป่า", 40)),
        ("one word of 20000 characters of joined emoji between two letters, a word added",
         emoji_word + " ok", emoji_word + " ok fine"),
        ("one word of 20000 dashes between two letters, a word added", dashes + " ok",
         dashes + " ok fine"),
        ("2000 lines each side, one line changed", lines,
         lines.replace("line 1000 of", "row 1000 of")),
        ("identical 20000 characters", long_prose, long_prose),
    ]


def use_highlight(kestro, on):
    """The highlightChanges setting, which the review page reads with every review."""
    kestro.eval(
        "const doc = JSON.parse(localStorage.getItem('kestro_settings_v1') || '{}');"
        f"doc.highlightChanges = {'true' if on else 'false'};"
        "localStorage.setItem('kestro_settings_v1', JSON.stringify(doc));")


def show_times(kestro, source, result):
    """(milliseconds per run, sorted; the words marked) for one pair of texts."""
    times, marks = [], None
    for run in range(RUNS):
        shown = f"run{run} {result}"
        payload = {"source": f"run{run} {source}", "result": shown, "mode": "translate",
                   "targetHwnd": 0, "elapsedMs": 1200, "streaming": False}
        kestro.eval(WATCH % json.dumps(shown), window="review")
        sent = kestro.eval(SHOW % json.dumps(payload))
        seen, marks = wait_for(lambda: kestro.eval("return window.__seen;", window="review"),
                               timeout=120, interval=0.05, what="the result shown")
        times.append(seen - sent)
    return sorted(times), marks


def main():
    kestro = Kestro().wait_loaded()
    try:
        for name, source, result in cases():
            use_highlight(kestro, False)
            plain, _ = show_times(kestro, source, result)
            use_highlight(kestro, True)
            marked, marks = show_times(kestro, source, result)
            load = os.getloadavg()[0]
            print(f"review popup, {name}: median {statistics.median(marked):.0f} ms "
                  f"(max {marked[-1]:.0f}) with the highlight, {marks} words marked; "
                  f"{statistics.median(plain):.0f} ms (max {plain[-1]:.0f}) without it; "
                  f"{RUNS} runs each (load average {load:.1f})", flush=True)
    finally:
        kestro.stop()


if __name__ == "__main__":
    main()
