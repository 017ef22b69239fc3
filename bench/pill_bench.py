"""What the status pill costs while a run is in progress: the processor time per second of the UI
process, the web process and the X server while the pill is shown, the page's frames per second,
and from both the cost of one frame.

Beside it, the same window with its beam stilled (the ring still turns, so the frames keep coming
but each repaints the ring's small square rather than the whole pill: what the beam's area costs),
and with both endless animations stilled, so that only the clock ticks: what is left is the
window being on screen at all. The difference is what the animations' frames cost; the run's page
calls wait behind those frames in both processes.

Run through bench/run.sh (a private X session without a compositor, as on a bare X11 desktop:
the screen under the pill is then painted beneath it). Rounds alternate the three states; each
figure is the median of the rounds. The machine's 1-minute load is printed beside the figures:
the machines are shared, and the processor time per second moves with the load."""

import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "integration"))

import harness  # noqa: E402
from harness import Kestro  # noqa: E402

harness.KESTRO = sys.argv[1]
ROUNDS = int(os.environ.get("KESTRO_BENCH_PILL_ROUNDS", "7"))
SAMPLE_S = float(os.environ.get("KESTRO_BENCH_PILL_SAMPLE_S", "3"))
SETTLE_S = 0.8  # the pill's entrance (320 ms) is over

BEAM_STILL_CSS = ".beam{animation:none!important}"
STILL_CSS = ".beam,.ring{animation:none!important}"
SET_CSS = """
let style = document.getElementById('pill-bench');
if (!style) {
  style = document.createElement('style');
  style.id = 'pill-bench';
  document.head.appendChild(style);
}
style.textContent = %r;
return true;
"""
# Counts the page's frames (one animation-frame callback per rendering update while it animates).
COUNT_FRAMES = """
window.__frames = 0;
const count = () => { window.__frames += 1; window.__counting = requestAnimationFrame(count); };
cancelAnimationFrame(window.__counting ?? 0);
window.__counting = requestAnimationFrame(count);
return true;
"""


def cpu_ms(pid):
    """User and system time of a process so far, in milliseconds."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * 1000.0 / os.sysconf("SC_CLK_TCK")


def children(pid):
    out = subprocess.run(["pgrep", "-P", str(pid)], capture_output=True, text=True).stdout
    return [int(child) for child in out.split()]


def comm(pid):
    with open(f"/proc/{pid}/comm") as f:
        return f.read().strip()


def x_server():
    """The private session's Xvfb: a child of one of this process's ancestors."""
    pid = os.getpid()
    while pid > 1:
        for child in children(pid):
            if comm(child) == "Xvfb":
                return child
        with open(f"/proc/{pid}/stat") as f:
            pid = int(f.read().rsplit(")", 1)[1].split()[1])
    return None


def web_process(kestro):
    pending = [kestro.process.pid]
    while pending:
        pid = pending.pop()
        if comm(pid).startswith("WebKitWebProces"):
            return pid
        pending += children(pid)
    raise AssertionError("no web process")


def sample(kestro, processes, count_frames):
    """Processor time per second of each process and the page's frames per second. Counting
    frames asks for a frame every refresh, so the stilled window is not counted."""
    if count_frames:
        kestro.eval(COUNT_FRAMES, window="overlay")
    before = {name: cpu_ms(pid) for name, pid in processes.items()}
    started = time.monotonic()
    time.sleep(SAMPLE_S)
    after = {name: cpu_ms(pid) for name, pid in processes.items()}
    frames = kestro.eval("return window.__frames;", window="overlay") if count_frames else 0
    if count_frames:
        kestro.eval("cancelAnimationFrame(window.__counting); return true;", window="overlay")
    elapsed = time.monotonic() - started
    figures = {name: (after[name] - before[name]) / elapsed for name in processes}
    figures["frames"] = frames / elapsed
    return figures


def median_of(rounds, key):
    return statistics.median(figures[key] for figures in rounds)


def per_frame(rounds, name):
    return statistics.median(f[name] / f["frames"] for f in rounds if f["frames"])


def report(shown, beam_still, still, names):
    print(f"  frames/s: as built {median_of(shown, 'frames'):.1f}, "
          f"beam stilled {median_of(beam_still, 'frames'):.1f}")
    print(f"  {'CPU ms/s':9} {'as built':>9} {'beam still':>11} {'stilled':>8} {'ratio':>6}"
          f" | ms per frame: {'as built':>9} {'beam still':>11}")
    for name in names:
        built, calm = median_of(shown, name), median_of(still, name)
        print(f"  {name:9} {built:9.1f} {median_of(beam_still, name):11.1f} {calm:8.1f}"
              f" {built / max(calm, 1e-9):6.2f} | {'':14}"
              f"{per_frame(shown, name):9.2f} {per_frame(beam_still, name):11.2f}")
    print("  (ratio: as built / stilled)")


def main():
    kestro = Kestro().wait_loaded()
    try:
        kestro.invoke("hide_main_window")
        time.sleep(2.0)
        processes = {"UI": kestro.process.pid, "web": web_process(kestro)}
        server = x_server()
        if server is not None:
            processes["X"] = server
        kestro.invoke("show_overlay_window", {"mode": "translate"})
        time.sleep(SETTLE_S)
        shown, beam_still, still = [], [], []
        for _ in range(ROUNDS):
            for css, rounds in (("", shown), (BEAM_STILL_CSS, beam_still), (STILL_CSS, still)):
                kestro.eval(SET_CSS % css, window="overlay")
                time.sleep(0.3)
                rounds.append(sample(kestro, processes, count_frames=rounds is not still))
        kestro.invoke("hide_overlay_window", {"status": "abort"})
    finally:
        kestro.stop()
    names = list(processes)
    print(f"Status pill shown, {ROUNDS} rounds of {SAMPLE_S:.0f} s, load {os.getloadavg()[0]:.1f}:")
    report(shown, beam_still, still, names)


if __name__ == "__main__":
    main()
