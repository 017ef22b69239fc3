"""What telling a terminal from an editor costs a hotkey press, printed as figures. Detection runs
on every press (and again before the paste); a program on no name list whose process holds a
pseudo-terminal is asked over the accessibility bus what has the focus in it.

Run through bench/run.sh, which builds the test configuration (for its control socket) and
provides a headless X session. Each detection is the page call detect_terminal_target, timed
inside the main page, more than a second after the one before (an answer is kept for a second).

Cases:
  mousepad:            on no list, no pseudo-terminal: the names and one look at /proc
  xterm:               on the name list: the names alone
  geany, editor focus: holds its terminal panel's pseudo-terminal; the bus answers "text"
  geany, panel focus:  the same, the bus answers "terminal"
  geany, no bus:       the same program unpublished (no accessibility bus for it): nothing asked
  geany, not answering: the program stopped (SIGSTOP): the first question is given up at its
                        limit; the program is not asked again for a while, and the answer
                        given while it was answering stands"""

import os
import signal
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "integration"))
os.environ.setdefault("KESTRO_BINARY", sys.argv[1] if len(sys.argv) > 1 else "")

from accessibility import accessibility_bus  # noqa: E402
from desktop_programs import Editor, Geany, XTerm  # noqa: E402
from harness import Kestro  # noqa: E402
from timed_call import timed  # noqa: E402

RUNS = int(os.environ.get("KESTRO_BENCH_RUNS", "11"))


def detect_times(kestro, window, runs=RUNS, pause=1.1):
    samples, loads, answers = [], [], set()
    for _ in range(runs):
        time.sleep(pause)
        loads.append(os.getloadavg()[0])
        ms, answer = timed(kestro, "detect_terminal_target", {"targetHwnd": window})
        samples.append(ms)
        answers.add(answer)
    return samples, loads, answers


def report(name, samples, loads, answers):
    median = statistics.median(samples)
    print(f"{name:26} median {median:7.1f} ms  (min {min(samples):.1f}, max {max(samples):.1f})"
          f"   answer {','.join(sorted(answers))}"
          f"   load {statistics.median(loads):.1f} ({min(loads):.1f}-{max(loads):.1f})")


def main():
    bus = accessibility_bus()
    kestro = Kestro(env={"AT_SPI_BUS_ADDRESS": bus}).wait_loaded()
    programs = []
    try:
        print(f"runs: {RUNS} per case")
        editor = Editor("bench", "text")
        programs.append(editor)
        editor.activate()
        report("mousepad", *detect_times(kestro, editor.xid))
        terminal = XTerm()
        programs.append(terminal)
        terminal.activate()
        report("xterm", *detect_times(kestro, terminal.xid))

        geany = Geany("bench", "text", bus)
        programs.append(geany)
        geany.activate()
        geany.focus_editor()
        first, _, answers = detect_times(kestro, geany.xid, runs=1)
        print(f"{'geany, first question':26} {first[0]:7.1f} ms   answer {','.join(answers)}")
        report("geany, editor focus", *detect_times(kestro, geany.xid))
        geany.focus_terminal()
        report("geany, panel focus", *detect_times(kestro, geany.xid))
        geany.focus_editor()
        detect_times(kestro, geany.xid, runs=1)  # the answer a stopped program keeps
        os.kill(geany.process.pid, signal.SIGSTOP)
        try:
            first, _, answers = detect_times(kestro, geany.xid, runs=1)
            print(f"{'geany stopped, first':26} {first[0]:7.1f} ms   answer {','.join(answers)}")
            report("geany stopped, later", *detect_times(kestro, geany.xid, runs=5))
        finally:
            os.kill(geany.process.pid, signal.SIGCONT)

        hidden = Geany("hidden", "text", "unix:path=/nonexistent")
        programs.append(hidden)
        hidden.activate()
        report("geany, no bus", *detect_times(kestro, hidden.xid))
    finally:
        for program in programs:
            program.close()
        kestro.stop()


if __name__ == "__main__":
    main()
