"""The main window's own figures, printed: how long a page switch takes from the click to the next
painted frame (first opening, which loads the page's code, and later ones), how long after the
program starts the Dashboard is painted, and how much script and style the main page loads at
start and on demand, as shipped (before and after the build's brotli compression).

Run through bench/run.sh, which builds the test configuration and provides a headless X session.
Figures are medians: the machines are shared."""

import gzip
import json
import os
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "integration"))
os.environ.setdefault("KESTRO_BINARY", sys.argv[1] if len(sys.argv) > 1 else "build/test/kestro")

from harness import Kestro  # noqa: E402
from main_window import MainWindow  # noqa: E402

RUNS = int(os.environ.get("KESTRO_BENCH_RUNS", "5"))
PAGES = ("providers", "prompts", "shortcuts", "language", "dashboard")

# Click a navigation item; answers [ms until the new page is in the document, ms until the
# frame that draws it has been painted (the animation frame after the one that draws it)].
SWITCH = """
const target = document.querySelector('.nav-item[data-page="PAGE"]');
const t0 = performance.now();
target.click();
const deadline = t0 + 10000;
while (!document.querySelector('.page-body[data-page="PAGE"] .grid') && performance.now() < deadline)
  await new Promise((r) => setTimeout(r, 0));
const inDocument = performance.now() - t0;
await new Promise((r) => requestAnimationFrame(r));
await new Promise((r) => requestAnimationFrame(r));
return [inDocument, performance.now() - t0];
"""

# The first frame with the Dashboard in it, in ms after the page's navigation started.
DASHBOARD_PAINTED = """
const paint = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint');
return {fcp: paint ? paint.startTime : null,
        scripts: performance.getEntriesByType('resource').filter((e) => e.initiatorType === 'script'
          || e.name.endsWith('.js')).map((e) => e.name.split('/').pop())};
"""


def main():
    first_open, later_open, exec_to_dashboard, fcp = [], [], [], []
    for _ in range(RUNS):
        home = tempfile.mkdtemp(prefix="kestro-bench.")
        began = time.monotonic()
        kestro = Kestro(home=home)
        try:
            window = MainWindow(kestro.wait_loaded())
            window.wait("#dashboard-page")
            exec_to_dashboard.append((time.monotonic() - began) * 1000)
            painted = window.eval(DASHBOARD_PAINTED)
            if painted["fcp"] is not None:
                fcp.append(painted["fcp"])
            window.finish_quick_start()
            for page in PAGES:
                first_open.append(window.eval(SWITCH.replace("PAGE", page)))
            for _ in range(3):
                for page in PAGES:
                    later_open.append(window.eval(SWITCH.replace("PAGE", page)))
        finally:
            kestro.stop()

    print(f"runs: {RUNS}   load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")
    for label, runs in (("first opening (loads its code)", first_open), ("later", later_open)):
        print(f"page switch, {label}: click to page in document median"
              f" {statistics.median(r[0] for r in runs):6.1f} ms, to frame painted median"
              f" {statistics.median(r[1] for r in runs):6.1f} ms (max {max(r[1] for r in runs):.1f})")
    print(f"exec to Dashboard in the document (polled):      median {statistics.median(exec_to_dashboard):6.1f} ms")
    if fcp:
        print(f"first contentful paint after navigation start:   median {statistics.median(fcp):6.1f} ms")
    else:
        print("first contentful paint: not reported by this web engine")
    dist = os.path.join(os.path.dirname(os.environ["KESTRO_BINARY"]), "web-dist")
    report_sizes(os.path.join(dist, "assets"), start_files(dist))


def start_files(dist):
    """The files index.html loads at start: its module script, preloads and style sheets."""
    import re
    with open(os.path.join(dist, "index.html")) as f:
        html = f.read()
    return {path.rsplit("/", 1)[-1] for path in re.findall(r'(?:src|href)="(/assets/[^"]+)"', html)}


def report_sizes(assets, loaded_at_start):
    """Bytes of the main page's script and style as built, and gzip-compressed as a stand-in for
    the build's own compression; split into what the start loads and what pages load later."""
    at_start = {"js": [0, 0], "css": [0, 0]}
    later = {"js": [0, 0]}
    for name in sorted(os.listdir(assets)):
        kind = name.rsplit(".", 1)[-1]
        if kind not in ("js", "css") or name.startswith(("overlay-", "review-")):
            continue
        with open(os.path.join(assets, name), "rb") as f:
            data = f.read()
        sizes = [len(data), len(gzip.compress(data, 9))]
        if kind == "css":
            if name in loaded_at_start:
                at_start["css"] = [a + b for a, b in zip(at_start["css"], sizes)]
            continue
        target = at_start["js"] if name in loaded_at_start else later["js"]
        target[:] = [a + b for a, b in zip(target, sizes)]
    for label, (raw, packed) in (("script loaded at start", at_start["js"]),
                                 ("style loaded at start", at_start["css"]),
                                 ("script loaded when a page opens", later["js"])):
        print(f"{label:32s} {raw / 1024:7.1f} KiB   ({packed / 1024:.1f} KiB gzip)")


if __name__ == "__main__":
    main()
