"""The whole replace loop in the real program, printed as figures: from the hotkey press to the
translation pasted over the selection in a real, idle editor (mousepad), with the local test
server answering at once, against the floor that the fixed sleeps of capture and paste set.

Run through bench/run.sh, which builds the test configuration (for its control socket) and
provides a headless X session.

Two passes, each in a Kestro started afresh on the same stored settings (the custom provider at
the test server, the automatic update check off, so that nothing has fetched before the first
run): closed to the tray as in daily use, and with the main window open behind the editor. The
clock starts when the X server has the Ctrl+Alt+1 that the bench sends through XTest and stops when the main page logs "Replaced ("
(the paste command has answered: its keystrokes went out and it waited its last sleep); every
run is checked afterwards to hold the translated text in the editor. The first run after start is
printed apart, beside the median of the later ones: the median of the first runs of
KESTRO_BENCH_FIRST_STARTS fresh starts (3) in the tray.

Where the time goes: timing marks on both sides of the bridge. On the page's side, the moment each
page call went out and the moment its answer reached the page (the bench wraps the page's message
handler); a step ends when the answer of its last call reaches the page, so its page time runs from
the end of the step before (the log lines of a run reach the document together, so they cannot
time it). Beside it, the time the back end spent on the step's calls (the shell's trace of each
call, from the moment it reached the shell to the moment its answer went back;
KESTRO_TEST_TRACE_CALLS; calls waiting side by side, as the completion's body reads wait beside
its send, counted once). What is left is the bridge and the page. "hotkey to page" ends at the
hotkey's log line (written before the run starts) and is split at the moment the back end handed
the press to the main page.

Then "No text selected": the press over an editor with nothing selected, to the error line in
the log, against the capture command's own time (its fixed waits when nothing comes).

Floor: capture 190 ms + paste 260 ms (see desktop_text_bench.py) = 450 ms. What is above it is
the hotkey's way to the page, the provider request and the page's own steps."""

import ctypes
import ctypes.util
import os
import re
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
# Fresh starts whose first run is timed, for the tray; one figure alone moves too much.
FIRST_STARTS = int(os.environ.get("KESTRO_BENCH_FIRST_STARTS", "3"))
EMPTY_RUNS = max(3, RUNS // 3)
FLOOR_MS = (40 + 40 + 30 + 30 + 50) + (60 + 80 + 40 + 30 + 50)
TRACE_ENV = {"KESTRO_TEST_TRACE_CALLS": "1"}

WATCH = """
window.__replacedAt = [];
window.__steps = [];
window.__calls = [];
const handler = window.webkit.messageHandlers.kestro;
const post = handler.postMessage.bind(handler);
const clock = () => performance.timeOrigin + performance.now();
handler.postMessage = (message) => {
  const sent = clock();
  const name = JSON.parse(message).cmd;
  const answer = post(message);
  const mark = () => { window.__calls.push([name, sent, clock()]); };
  answer.then(mark, mark);
  return answer;
};
new MutationObserver((records) => {
  const now = Date.now();
  for (const record of records) {
    for (const node of record.addedNodes) {
      const message = node.querySelector?.('.log-message')?.textContent ?? '';
      window.__steps.push([now, message]);
      if (message.startsWith('Replaced (')) window.__replacedAt.push(now);
    }
  }
}).observe(document.getElementById('activity-log'), { childList: true });
return true;
"""

# The steps of a run in order: the hotkey's log line, then the page calls each step makes, in
# the order it makes them (the completion's are the HTTP client's, any number of them). The
# provider's settings are read in memory between the capture and the overlay phase; the terminal
# check, whose answer is only logged, is answered during the capture's waits.
HOTKEY_LINE = "Hotkey PRESSED"
STEPS = [("hotkey to page", ()), ("pill shown", ("show_overlay_window",)),
         ("target window", ("capture_foreground_hwnd",)), ("own-window check", ("is_own_window",)),
         ("capture", ("capture_selected_text_from_app",)),
         ("overlay phase", ("update_overlay_phase",)), ("completion", ("http.",)),
         ("pasting phase", ("update_overlay_phase",)),
         ("paste", ("write_and_paste_to_app",))]
NO_TEXT = "No text selected"

ONE_COMMAND = {"pill shown", "target window", "own-window check", "overlay phase", "pasting phase"}

CALL = re.compile(r"^kestro-test: call (\S+) (\d+) (\d+)$", re.M)
EVENT = re.compile(r"^kestro-test: event hotkey-action main (\d+)$", re.M)


class Keyboard:
    """Presses a hotkey through XTest from this process, so that the clock starts when the X
    server has the key (xdotool's own start-up, tens of milliseconds on a loaded machine, would
    count against the hotkey otherwise)."""

    def __init__(self):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.xtst = ctypes.CDLL(ctypes.util.find_library("Xtst"))
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XStringToKeysym.restype = ctypes.c_ulong
        self.x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                ctypes.c_ulong]
        self.display = self.x.XOpenDisplay(None)

    def code(self, name):
        return self.x.XKeysymToKeycode(self.display, self.x.XStringToKeysym(name.encode()))

    def press(self, *names):
        """Holds the keys down in order, then lets them go; answers the wall-clock ms at which
        the X server had the last key down."""
        codes = [self.code(name) for name in names]
        for code in codes[:-1]:
            self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        self.x.XSync(self.display, 0)
        self.xtst.XTestFakeKeyEvent(self.display, codes[-1], 1, 0)
        self.x.XSync(self.display, 0)
        pressed_ms = time.time() * 1000
        for code in reversed(codes):
            self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        self.x.XSync(self.display, 0)
        return pressed_ms

    def close(self):
        self.x.XCloseDisplay(self.display)


HOTKEY = ("Control_L", "Alt_L", "1")


def traced_calls(kestro):
    """[(name, received ms, answered ms)] of every page call so far, on the wall clock."""
    return [(name, int(r) / 1000, int(a) / 1000) for name, r, a in CALL.findall(kestro.stderr())]


def hotkey_handed_over(kestro, after_ms):
    """When the back end handed the first press after after_ms to the main page."""
    return next((int(t) / 1000 for t in EVENT.findall(kestro.stderr()) if int(t) / 1000 >= after_ms),
                None)


def prepare_home(provider):
    """Stored settings for the passes: the custom provider at the test server, the quick start
    done, no automatic update check (it would fetch 5 s after start and so load the network
    library before the first run)."""
    kestro = Kestro().wait_loaded()
    driver = PipelineDriver(kestro)
    driver.use_provider(provider.base("fast"))
    kestro.eval("const s = JSON.parse(localStorage.getItem('kestro_settings_v1'));"
                "s.checkForUpdates = false;"
                "localStorage.setItem('kestro_settings_v1', JSON.stringify(s)); return true;")
    kestro.stop(keep_home=True)
    return kestro.home


def is_call(name, wanted):
    return name == wanted or (wanted.endswith(".") and name.startswith(wanted))


def covered(intervals):
    """The time the intervals cover together: the HTTP client's body reads wait in the back end
    beside its send, and each of them counted whole would count that wait again."""
    total, reach = 0.0, float("-inf")
    for start, end in sorted(intervals):
        if end > reach:
            total += end - max(start, reach)
            reach = end
    return total


def breakdown_of(steps, started_ms, page_calls, calls, handed_over):
    """Page-side ms of each step and the back end's ms on its calls. page_calls: the page's
    [name, sent, answered] marks; calls: the back end's trace. A step takes its calls, in order,
    from the page's calls after the previous step's; the back end's entry of a call is the one of
    the same name and the same rank among the calls of that name."""
    out = {}
    hotkey_at = next((t for t, message in steps if message.startswith(HOTKEY_LINE)), None)
    if hotkey_at is None:
        return out
    back_end = (handed_over - started_ms) if handed_over is not None else float("nan")
    out["hotkey to page"] = (hotkey_at - started_ms, back_end)
    previous = hotkey_at
    marks = sorted((c for c in page_calls if c[1] >= started_ms), key=lambda c: c[1])
    ranks = {}
    ranked = []  # (page mark, its rank among the page's calls of its name)
    for mark in marks:
        ranked.append((mark, ranks.get(mark[0], 0)))
        ranks[mark[0]] = ranks.get(mark[0], 0) + 1
    traced = {}
    for name, r, a in sorted(calls, key=lambda c: c[1]):
        traced.setdefault(name, []).append((r, a))
    position = 0
    for name, wanted in STEPS[1:]:
        mine = []
        for want in wanted:
            while position < len(ranked) and not is_call(ranked[position][0][0], want):
                position += 1
            while position < len(ranked) and is_call(ranked[position][0][0], want):
                mine.append(ranked[position])
                position += 1
                if not want.endswith("."):
                    break
        if not mine:
            break
        end = max(mark[2] for mark, _rank in mine)
        spent = covered([traced[mark[0]][rank] for mark, rank in mine
                         if rank < len(traced.get(mark[0], []))])
        out[name] = (end - previous, spent)
        previous = end
    return out


def server_ms(provider):
    """The test server's own time on the latest completion request."""
    entry = provider.requests_to("/chat/completions")[-1]
    return (entry["answered_at"] - entry["received_at"]) * 1000


def measure(kestro, editor, driver, keyboard, provider, runs):
    """Replace loops; answers their times and where the time went."""
    samples = []
    breakdowns = []
    editor.activate()
    time.sleep(1.0)  # let the editor settle: the figures are for an idle editor
    for _ in range(runs):
        editor.keys("ctrl+a")
        editor.type("Kami makan nasi")
        editor.select_last_words(1)
        time.sleep(0.3)
        kestro.eval("window.__replacedAt = []; window.__steps = []; window.__calls = []; return true;")
        started_ms = keyboard.press(*HOTKEY)
        replaced = wait_for(lambda: kestro.eval("return window.__replacedAt"), timeout=30,
                            what="the replace")
        samples.append(replaced[0] - started_ms)
        wait_for(lambda: driver.busy() == "no", what="the page to be idle")
        steps = kestro.eval("return window.__steps;")
        page_calls = kestro.eval("return window.__calls;")
        calls = [c for c in traced_calls(kestro) if c[1] >= started_ms]
        breakdown = breakdown_of(steps, started_ms, page_calls, calls,
                                 hotkey_handed_over(kestro, started_ms))
        breakdown["server"] = server_ms(provider)
        breakdowns.append(breakdown)
        time.sleep(0.3)
        text = editor.text()
        assert text == "Kami makan [test reply] nasi", text
    return samples, breakdowns


def measure_no_text(kestro, editor, driver, keyboard):
    """Presses over an editor with nothing selected: the time to the error line, and the capture
    command's own time in the back end."""
    said, captures = [], []
    editor.activate()
    for _ in range(EMPTY_RUNS):
        editor.keys("ctrl+End")
        time.sleep(0.3)
        kestro.eval("window.__steps = []; return true;")
        started_ms = keyboard.press(*HOTKEY)
        line = wait_for(lambda: next((t for t, m in kestro.eval("return window.__steps;")
                                      if m.startswith(NO_TEXT)), None), timeout=30,
                        what="the no-selection line")
        said.append(line - started_ms)
        wait_for(lambda: driver.busy() == "no", what="the page to be idle")
        capture = [a - r for n, r, a in traced_calls(kestro)
                   if n == "capture_selected_text_from_app" and r >= started_ms]
        captures.append(capture[0] if capture else float("nan"))
        time.sleep(1.5)  # the pill's error state ends
    return said, captures


def median_pair(pairs):
    return statistics.median(p for p, _ in pairs), statistics.median(b for _, b in pairs)


def report(title, later, breakdowns, firsts, first_breakdowns, load):
    """later, breakdowns: the runs after the first; firsts: the first run of each fresh start."""
    median = statistics.median(later)
    first = statistics.median(firsts)
    print(f"{title}: runs {len(later) + 1}, load average {load:.1f}")
    print(f"  press->replaced median {median:6.1f} ms  (min {min(later):.1f}, max {max(later):.1f})"
          f"   floor {FLOOR_MS} ms   ratio {median / FLOOR_MS:.3f}"
          f"   goal <= 1.10 (<= 1.20 at load 10 or more)")
    print(f"  first run after start {first:6.1f} ms (of {len(firsts)} starts:"
          f" {', '.join(f'{f:.0f}' for f in firsts)})   ratio to the later runs' median"
          f" {first / median:.3f}   goal <= 1.10")
    print(f"    {'ms':18} {'page':>8} {'back end':>9}  {'first run':>9} {'back end':>9}"
          f"   (page: from the step before to its last answer; medians)")
    for name, _ in STEPS:
        pairs = [b[name] for b in breakdowns if name in b]
        if pairs:
            page, back = median_pair(pairs)
            first_pairs = [b[name] for b in first_breakdowns if name in b]
            first_page, first_back = median_pair(first_pairs) if first_pairs else (float("nan"),) * 2
            note = ""
            if name == "completion":
                server = statistics.median(b["server"] for b in breakdowns)
                note = (f"   the test server's own {server:.1f}, page above it {page - server:.1f}"
                        f"   goal <= 10")
            elif name in ONE_COMMAND:
                note = "   goal <= 2"
            print(f"    {name:18} {page:8.1f} {back:9.1f}  {first_page:9.1f} {first_back:9.1f}{note}")


def report_no_text(said, captures, load):
    median, floor = statistics.median(said), statistics.median(captures)
    print(f"\"No text selected\": runs {len(said)}, load average {load:.1f}")
    print(f"  press->error line median {median:6.1f} ms   the capture's own time {floor:6.1f} ms"
          f"   ratio {median / floor:.3f}   goal <= 1.10")


def run_pass(home, provider, in_tray, runs, no_text):
    kestro = Kestro(home=home, env=TRACE_ENV).wait_loaded()
    editor = Editor("bench-loop", "Kami makan nasi")
    keyboard = Keyboard()
    try:
        driver = PipelineDriver(kestro)
        kestro.eval(WATCH)
        if in_tray:
            kestro.invoke("hide_main_window")
        samples, breakdowns = measure(kestro, editor, driver, keyboard, provider, runs)
        load = os.getloadavg()[0]
        empty = measure_no_text(kestro, editor, driver, keyboard) if no_text else None
        return samples, breakdowns, load, empty, os.getloadavg()[0]
    finally:
        keyboard.close()
        editor.close()
        kestro.stop(keep_home=True)


def main():
    provider = TestProvider()
    home = prepare_home(provider)
    try:
        # As in daily use: the main window closed to the tray.
        samples, breakdowns, load, no_text, no_text_load = run_pass(home, provider, True, RUNS, True)
        firsts, first_breakdowns = [samples[0]], [breakdowns[0]]
        for _ in range(FIRST_STARTS - 1):
            first, first_breakdown, _, _, _ = run_pass(home, provider, True, 1, False)
            firsts += first
            first_breakdowns += first_breakdown
        report("replace loop, main window in the tray", samples[1:], breakdowns[1:], firsts,
               first_breakdowns, load)
        report_no_text(*no_text, no_text_load)
        # The main window open behind the editor repaints its activity log at every step.
        samples, breakdowns, load, _, _ = run_pass(home, provider, False, RUNS, False)
        report("replace loop, main window open", samples[1:], breakdowns[1:], samples[:1],
               breakdowns[:1], load)
    finally:
        provider.stop()
        subprocess.run(["rm", "-rf", home])


if __name__ == "__main__":
    main()
