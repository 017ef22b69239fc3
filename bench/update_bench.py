"""The update service's cost in the real program, printed as figures: the check of a local
manifest, and the download, signature check and install of a package the size of the program
itself, against the floor any installer pays: fetching the package over loopback, writing it,
and writing the unpacked program, each flushed to disk.

Run through bench/run.sh (test configuration, headless X session). Medians over several runs."""

import base64
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "integration"))

from harness import Kestro  # noqa: E402
from test_updates import CHECK, INSTALL  # noqa: E402
from update_host import UpdateHost  # noqa: E402

KESTRO = os.path.abspath(sys.argv[1])
RUNS = int(os.environ.get("KESTRO_BENCH_RUNS", "5"))


def main():
    work = tempfile.mkdtemp(prefix="kestro-bench-update.")
    served = os.path.join(work, "served")
    subprocess.run(["minisign", "-G", "-W", "-p", f"{work}/test.pub", "-s", f"{work}/test.key"],
                   check=True, capture_output=True)
    host = UpdateHost(served)
    subprocess.run([os.path.join(HERE, "..", "scripts", "build-update-package.sh"), "--program", KESTRO,
                    "--version", "9.9.0", "--secret-key", f"{work}/test.key", "--base-url", host.base,
                    "--out", served], check=True, capture_output=True)
    package = next(n for n in os.listdir(served) if n.endswith(".tar.gz"))
    size = os.path.getsize(os.path.join(served, package))
    installed = os.path.join(work, "bin", "kestro")
    os.makedirs(os.path.dirname(installed))
    shutil.copy2(KESTRO, installed)
    with open(f"{work}/test.pub", "rb") as f:
        key = base64.b64encode(f.read()).decode()
    kestro = Kestro(binary=installed, env={"KESTRO_TEST_UPDATE_ENDPOINT": host.base + "/latest.json",
                                           "KESTRO_TEST_UPDATE_PUBKEY": key}).wait_loaded()
    with open(KESTRO, "rb") as f:
        program = f.read()
    checks, installs, floors = [], [], []
    try:
        for _ in range(RUNS):
            started = time.monotonic()
            found = kestro.eval(CHECK)["ok"]
            checks.append((time.monotonic() - started) * 1000)
            started = time.monotonic()
            answer = kestro.eval(INSTALL.replace("UPDATE_HANDLE", str(found["rid"])))
            installs.append((time.monotonic() - started) * 1000)
            assert answer.get("ok"), answer
            started = time.monotonic()
            with urllib.request.urlopen(f"{host.base}/{package}") as response:
                data = response.read()
            for name, content in (("floor.tar.gz", data), ("floor-program", program)):
                with open(os.path.join(work, name), "wb") as f:
                    f.write(content)
                    f.flush()
                    os.fsync(f.fileno())
            floors.append((time.monotonic() - started) * 1000)
    finally:
        kestro.stop()
        host.stop()
        shutil.rmtree(work, ignore_errors=True)
    install, floor = statistics.median(installs), statistics.median(floors)
    print(f"update check of a local manifest: median {statistics.median(checks):.1f} ms ({RUNS} runs)")
    print(f"download + signature check + install of a {size / 1e6:.1f} MB package: median {install:.0f} ms;"
          f" floor (fetch, write package and program, fsync) {floor:.0f} ms; ratio {install / floor:.1f}")
    print(f"load average during the run: {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")


if __name__ == "__main__":
    main()
