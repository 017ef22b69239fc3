"""The whole replace loop in the real program, printed as figures: from the hotkey press to the
translation pasted over the selection in a real, idle editor (mousepad), with the local test
server answering at once, against the floor that the fixed sleeps of capture and paste set.

Run through bench/run.sh, which builds the test configuration (for its control socket) and
provides a headless X session.

Two passes: with the main window open behind the editor, and closed to the tray as in daily use.
The clock starts just before xdotool sends Ctrl+Alt+1 and stops when the main page logs
"Replaced (" (the paste command has answered: its keystrokes went out and it waited its last
sleep); every run is checked afterwards to hold the translated text in the editor.

Floor: capture 190 ms + paste 260 ms (see desktop_text_bench.py) = 450 ms. What is above it is
the hotkey's way to the page, the provider request and the page's own steps."""

import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "integration"))
os.environ.setdefault("KESTRO_BINARY", sys.argv[1] if len(sys.argv) > 1 else "")

from desktop_programs import Editor  # noqa: E402
from harness import Kestro, TestProvider, wait_for  # noqa: E402
from pipeline_driver import PipelineDriver  # noqa: E402

RUNS = int(os.environ.get("KESTRO_BENCH_RUNS", "15"))
FLOOR_MS = (40 + 40 + 30 + 30 + 50) + (60 + 80 + 40 + 30 + 50)

WATCH = """
window.__replacedAt = [];
window.__steps = [];
new MutationObserver((records) => {
  const now = Date.now();
  for (const record of records) {
    for (const node of record.addedNodes) {
      const message = node.querySelector?.('.message')?.textContent ?? '';
      window.__steps.push([now, message]);
      if (message.startsWith('Replaced (')) window.__replacedAt.push(now);
    }
  }
}).observe(document.getElementById('activity-log'), { childList: true });
return true;
"""

# Where the time goes: from the press (or the previous line) to the first line starting so.
STEPS = [("hotkey to page", "Hotkey PRESSED"), ("pill shown", "Starting "),
         ("target window", "Step 1:"), ("own-window check", "Step 2 & 3:"),
         ("capture", "Read captured text"), ("provider settings", "Resolved Config"),
         ("overlay phase", "Step 4: Requesting"), ("completion", "Step 4: AI Translation Result"),
         ("terminal detect", "Step 5, 6 & 7"), ("paste", "Replaced (")]


def measure(kestro, editor, driver):
    """RUNS replace loops; answers the times and where they went."""
    samples = []
    breakdown = {name: [] for name, _ in STEPS}
    editor.activate()
    time.sleep(1.0)  # let the editor settle: the figures are for an idle editor
    for _ in range(RUNS):
        editor.keys("ctrl+a")
        editor.type("Kami makan nasi")
        editor.select_last_words(1)
        time.sleep(0.3)
        kestro.eval("window.__replacedAt = []; window.__steps = []; return true;")
        started_ms = time.time() * 1000
        subprocess.run(["xdotool", "key", "ctrl+alt+1"], check=True)
        replaced = wait_for(lambda: kestro.eval("return window.__replacedAt"), timeout=30,
                            what="the replace")
        samples.append(replaced[0] - started_ms)
        steps = kestro.eval("return window.__steps;")
        previous = started_ms
        for name, prefix in STEPS:
            at = next((t for t, message in steps if message.startswith(prefix)), None)
            if at is not None:
                breakdown[name].append(at - previous)
                previous = at
        wait_for(lambda: driver.busy() == "no", what="the page to be idle")
        time.sleep(0.3)
        text = editor.text()
        assert text == "Kami makan [test reply] nasi", text
    return samples, breakdown


def report(title, samples, breakdown):
    median = statistics.median(samples)
    print(f"{title}: runs {RUNS}, load average {os.getloadavg()[0]:.1f}")
    print(f"  press->replaced median {median:6.1f} ms  (min {min(samples):.1f}, "
          f"max {max(samples):.1f})   floor {FLOOR_MS} ms   ratio {median / FLOOR_MS:.3f}")
    for name, _ in STEPS:
        if breakdown[name]:
            print(f"    {name:18} median {statistics.median(breakdown[name]):6.1f} ms")


def main():
    provider = TestProvider()
    kestro = Kestro().wait_loaded()
    editor = Editor("bench-loop", "Kami makan nasi")
    try:
        driver = PipelineDriver(kestro)
        driver.use_provider(provider.base("fast"))
        kestro.eval(WATCH)
        # The main window open behind the editor repaints its activity log at every step.
        report("replace loop, main window open", *measure(kestro, editor, driver))
        # As in daily use: the main window closed to the tray.
        kestro.invoke("hide_main_window")
        report("replace loop, main window in the tray", *measure(kestro, editor, driver))
    finally:
        editor.close()
        kestro.stop()
        provider.stop()


if __name__ == "__main__":
    main()
