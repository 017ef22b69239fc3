"""What a hostile or broken update host costs the real program, printed as figures: the peak
memory of Kestro's own process while a package that never ends is offered to it and while a
signed package that unpacks to 600 MiB is installed, and the time it takes to give up on a
manifest and on a package trickled at 2 bytes a second (never silent long enough for the stall
limit). A build that does not give up is reported as still reading when
the bench stops waiting.

    bash scripts/with-x-session.sh /usr/bin/python3 bench/update_limits_bench.py build/test/kestro
    bash scripts/with-x-session.sh /usr/bin/python3 bench/update_limits_bench.py /work/baseline/kestro

The manifest's trickle runs against the program's own deadline (60 s); the package's against
KESTRO_BENCH_DOWNLOAD_DEADLINE seconds (20 by default, set for the test build through
KESTRO_TEST_UPDATE_DEADLINE_SECONDS; the program's own is 30 minutes)."""

import os
import shutil
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "integration"))

from harness import Kestro, wait_for  # noqa: E402
from update_host import OfferedUpdate  # noqa: E402

KESTRO = os.path.abspath(sys.argv[1])
WAIT = float(os.environ.get("KESTRO_BENCH_WAIT", "120"))
DOWNLOAD_DEADLINE = os.environ.get("KESTRO_BENCH_DOWNLOAD_DEADLINE", "20")

START = """
window.__outcome = undefined;
const bridge = window.__KESTRO_BRIDGE__;
(async () => {
  const found = await bridge.invoke('updater.check');
  if (found && INSTALL) await bridge.invoke('updater.download_and_install', {rid: found.rid});
  return found;
})().then((ok) => { window.__outcome = {ok: !!ok}; }, (e) => { window.__outcome = {error: String(e)}; });
return true;
"""


def status_bytes(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024
    return 0


def run(kestro, install):
    """(outcome or None when still running after WAIT, seconds, peak growth of RSS in bytes)."""
    pid = kestro.process.pid
    with open(f"/proc/{pid}/clear_refs", "w") as f:
        f.write("5")
    before = status_bytes(pid, "VmRSS")
    started = time.monotonic()
    kestro.eval(START.replace("INSTALL", "true" if install else "false"))
    try:
        outcome = wait_for(lambda: kestro.eval("return window.__outcome;"), timeout=WAIT, interval=0.2)
    except AssertionError:
        outcome = None
    return outcome, time.monotonic() - started, status_bytes(pid, "VmHWM") - before


def describe(outcome, took):
    if outcome is None:
        return f"still reading after {took:.0f} s"
    return f"ended after {took:.1f} s: {outcome.get('error') or outcome}"


def bomb_package(update):
    folder = update.host.folder
    return os.path.join(folder, next(n for n in os.listdir(folder) if n.endswith(".tar.gz")))


def main():
    work = tempfile.mkdtemp(prefix="kestro-bench-update-limits.")
    update = OfferedUpdate(work, program=KESTRO)
    host = update.host
    installed = os.path.join(work, "bin", "kestro")
    os.makedirs(os.path.dirname(installed))
    shutil.copy2(KESTRO, installed)
    figures = []
    kestro = None
    try:
        kestro = Kestro(binary=installed, env={
            **update.env(), "KESTRO_TEST_UPDATE_DEADLINE_SECONDS": DOWNLOAD_DEADLINE}).wait_loaded()
        time.sleep(8)  # the main page's own first check is over
        host.mode = "endless"
        outcome, took, grew = run(kestro, install=True)
        figures.append(f"endless package: peak RSS of Kestro's process +{grew / 2**20:.0f} MiB; "
                       + describe(outcome, took))
        kestro.stop()
        kestro = Kestro(binary=installed, env=update.env()).wait_loaded()
        time.sleep(8)
        bomb = os.path.join(work, "bomb")
        with open(bomb, "wb") as f:
            f.truncate(600 << 20)
        os.chmod(bomb, 0o755)
        update.package_as(bomb, "9.9.1")
        host.mode = "whole"
        outcome, took, grew = run(kestro, install=True)
        figures.append(f"signed package of 600 MiB of zeros ({os.path.getsize(bomb_package(update)) >> 10} KiB): "
                       f"peak RSS +{grew / 2**20:.0f} MiB; " + describe(outcome, took))
        kestro.stop()
        # A fresh program: one that never gives up is still reading the endless package.
        kestro = Kestro(binary=installed, env={**update.env(), "KESTRO_TEST_UPDATE_DEADLINE_SECONDS":
                                               DOWNLOAD_DEADLINE}).wait_loaded()
        time.sleep(8)
        host.mode = "trickle"
        outcome, took, _ = run(kestro, install=True)
        figures.append(f"package trickled at 2 B/s (test deadline {DOWNLOAD_DEADLINE} s): "
                       + describe(outcome, took))
        kestro.stop()
        # The check runs with the program's own deadline.
        kestro = Kestro(binary=installed, env=update.env()).wait_loaded()
        time.sleep(8)
        host.manifest_mode = "trickle"
        outcome, took, _ = run(kestro, install=False)
        figures.append("manifest trickled at 2 B/s (the program's own deadline): " + describe(outcome, took))
    finally:
        if kestro:
            kestro.stop()
        update.stop()
        shutil.rmtree(work, ignore_errors=True)
    print(f"update host limits of {KESTRO}:")
    for line in figures:
        print("  " + line)
    print(f"load average during the run: {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")


if __name__ == "__main__":
    main()
