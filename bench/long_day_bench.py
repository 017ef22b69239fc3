"""A long day of use: hotkey runs into mousepad against the local test provider (translate and
undo, and every third round the review popup opened and dismissed), with a round of the main
window's pages, the model-list refresh and "Try it" every 25 rounds. Every so many rounds it
prints, for Kestro and each of its web engine's processes, the distinct memory, the open
descriptors, the threads and the X resources held, and the files left in the temporary folder;
growth that does not level off is a leak.

Run through bench/run.sh (or with-x-session.sh python3 bench/long_day_bench.py build/test/kestro).
KESTRO_BENCH_ROUNDS (150 by default; 1200 makes about 2000 hotkey runs) and KESTRO_BENCH_EVERY
(50) set the length and the sampling."""

import ctypes
import ctypes.util
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "integration"))
os.environ["KESTRO_BINARY"] = os.path.abspath(sys.argv[1])
import harness  # noqa: E402  (reads KESTRO_BINARY)
from desktop_programs import Editor  # noqa: E402
from pipeline_driver import PipelineDriver  # noqa: E402
from process_memory import descendants, distinct_kib  # noqa: E402

ROUNDS = int(os.environ.get("KESTRO_BENCH_ROUNDS", "150"))
EVERY = int(os.environ.get("KESTRO_BENCH_EVERY", "50"))


class XResources:
    """Counts the X resources each client process holds, through the X-Resource extension."""

    class Client(ctypes.Structure):
        _fields_ = [("resource_base", ctypes.c_ulong), ("resource_mask", ctypes.c_ulong)]

    class Type(ctypes.Structure):
        _fields_ = [("resource_type", ctypes.c_ulong), ("count", ctypes.c_uint)]

    class IdSpec(ctypes.Structure):
        _fields_ = [("client", ctypes.c_ulong), ("mask", ctypes.c_uint)]

    class IdValue(ctypes.Structure):
        _fields_ = [("spec", ctypes.c_ulong * 2), ("length", ctypes.c_long), ("value", ctypes.c_void_p)]

    PID_MASK = 2

    def __init__(self):
        x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.res = res = ctypes.cdll.LoadLibrary("libXRes.so.1")
        res.XResQueryClients.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                         ctypes.POINTER(ctypes.POINTER(self.Client))]
        res.XResQueryClientResources.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                                 ctypes.POINTER(ctypes.c_int),
                                                 ctypes.POINTER(ctypes.POINTER(self.Type))]
        res.XResQueryClientIds.argtypes = [ctypes.c_void_p, ctypes.c_long, ctypes.POINTER(self.IdSpec),
                                           ctypes.POINTER(ctypes.c_long),
                                           ctypes.POINTER(ctypes.POINTER(self.IdValue))]
        res.XResGetClientPid.argtypes = [ctypes.POINTER(self.IdValue)]
        res.XResGetClientPid.restype = ctypes.c_int
        self.display = x.XOpenDisplay(None)

    def held_by(self, pids):
        """{pid: resources} for the client processes among pids."""
        count = ctypes.c_int()
        clients = ctypes.POINTER(self.Client)()
        self.res.XResQueryClients(self.display, ctypes.byref(count), ctypes.byref(clients))
        held = {}
        for i in range(count.value):
            base = clients[i].resource_base
            spec = self.IdSpec(base, self.PID_MASK)
            found = ctypes.c_long()
            ids = ctypes.POINTER(self.IdValue)()
            self.res.XResQueryClientIds(self.display, 1, ctypes.byref(spec), ctypes.byref(found),
                                        ctypes.byref(ids))
            pid = self.res.XResGetClientPid(ids) if found.value else -1
            if pid not in pids:
                continue
            kinds = ctypes.c_int()
            types = ctypes.POINTER(self.Type)()
            self.res.XResQueryClientResources(self.display, base, ctypes.byref(kinds), ctypes.byref(types))
            held[pid] = held.get(pid, 0) + sum(types[j].count for j in range(kinds.value))
        return held


def entries(path):
    try:
        return len(os.listdir(path))
    except OSError:
        return -1


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            name = f.read().strip()
    except OSError:
        return "?"
    return "web" if name.startswith("WebKitWebProc") else "network" if name.startswith("WebKitNetwork") else name


def main():
    provider = harness.TestProvider(lifetime=7200)
    kestro = harness.Kestro().wait_loaded()
    editor = None
    try:
        driver = PipelineDriver(kestro)
        driver.use_provider(provider.base("fast"))
        editor = Editor("longday", "Kami makan nasi goreng")
        review = kestro.windows()["review"]["xid"]
        x_resources = XResources()
        samples = []

        def sample(rounds, runs):
            pids = [kestro.process.pid] + descendants(kestro.process.pid)
            held = x_resources.held_by(set(pids))
            row = {"rounds": rounds, "hotkey_runs": runs, "load": round(os.getloadavg()[0], 2),
                   "tree_kib": distinct_kib(pids), "temp_entries": entries(os.path.join(kestro.home, "tmp"))}
            for pid in pids:
                name = "kestro" if pid == kestro.process.pid else process_name(pid)
                row[name] = {"kib": distinct_kib([pid]), "fds": entries(f"/proc/{pid}/fd"),
                             "threads": entries(f"/proc/{pid}/task"), "x_resources": held.get(pid, 0)}
            samples.append(row)
            print(json.dumps(row), flush=True)

        def review_done():
            state = kestro.eval("const q = (s) => document.querySelector(s);"
                                "return q('.stage').dataset.visible === 'true' && !q('.pulse')"
                                " && !!q('.result')?.textContent;", window="review")
            return state and harness.active_window() == review

        def popup_round():
            editor.select_last_words(2)
            subprocess.run(["xdotool", "key", "ctrl+alt+2"], check=True)
            harness.wait_for(review_done, timeout=30, what="the popup's answer")
            subprocess.run(["xdotool", "key", "Escape"], check=True)
            harness.wait_for(lambda: not harness.window_frame(review)[4], timeout=15, what="the popup to close")

        def pages_round():
            window = driver.window
            window.open_page("providers")
            window.click("#fetch-models")
            window.click("#test-run")
            window.wait("#test-output", what="the trial's answer")
            for page in ("prompts", "shortcuts", "language", "dashboard"):
                window.open_page(page)

        editor.activate()
        runs = failures = 0
        sample(0, 0)
        for rounds in range(1, ROUNDS + 1):
            try:
                if rounds % 3 == 0:
                    popup_round()
                    runs += 1
                else:
                    editor.select_last_words(2)
                    driver.press("ctrl+alt+1")
                    driver.press("ctrl+alt+z")
                    runs += 2
                if rounds % 25 == 0:
                    pages_round()
                    editor.activate()
            except AssertionError as failure:
                # A round that went wrong is counted and the day goes on; the figures are the point.
                failures += 1
                print(f"round {rounds} failed: {failure}", flush=True)
                editor.activate()
            if rounds % EVERY == 0:
                sample(rounds, runs)
        first, last = samples[1] if len(samples) > 2 else samples[0], samples[-1]
        print(f"long day: {runs} hotkey runs in {ROUNDS} rounds ({failures} rounds failed); "
              f"from round {first['rounds']} to {last['rounds']} the tree went from "
              f"{first['tree_kib'] / 1024:.1f} to {last['tree_kib'] / 1024:.1f} MiB distinct; "
              f"descriptors {first['kestro']['fds']} -> {last['kestro']['fds']}, threads "
              f"{first['kestro']['threads']} -> {last['kestro']['threads']}, X resources "
              f"{first['kestro']['x_resources']} -> {last['kestro']['x_resources']} (Kestro); "
              f"temporary folder entries {last['temp_entries']}")
        print("load average: %.1f %.1f %.1f" % os.getloadavg())
    finally:
        if editor is not None:
            editor.close()
        kestro.stop()
        provider.stop()


if __name__ == "__main__":
    main()
