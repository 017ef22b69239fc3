"""Runs the Providers page's model refresh and "Try it" over and over in one Kestro against the
local test server, with the timings a user makes (one right behind the other, a refresh while the
last one still times its models, a provider switched meanwhile), until the program ends or the
rounds are done; then prints how it went and the end of its logs. For hunting a crash, mostly
under the sanitizer build:

    cmake --preset sanitize-program && cmake --build --preset sanitize-program -j 3
    KESTRO_BINARY=build/sanitize-program/kestro \\
    ASAN_OPTIONS=detect_leaks=0:suppressions=tests/sanitizers/asan.supp \\
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=tests/sanitizers/ubsan.supp \\
      bash scripts/with-x-session.sh python3 tests/integration/providers_page_loop.py --rounds 200

Exit code 0 when the program and the web engine's processes under it lived through every round;
1 when one of them ended, with the end of the program's logs."""

import argparse
import os
import random
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import Kestro, TestProvider, wait_for  # noqa: E402
from main_window import MainWindow  # noqa: E402

def descendants(pid):
    """{pid: name} of the processes under pid (the web engine's web and network processes)."""
    found = {}
    todo = [pid]
    while todo:
        parent = todo.pop()
        try:
            tasks = os.listdir(f"/proc/{parent}/task")
        except FileNotFoundError:
            continue
        for task in tasks:
            try:
                with open(f"/proc/{parent}/task/{task}/children") as f:
                    children = [int(c) for c in f.read().split()]
            except FileNotFoundError:
                continue
            for child in children:
                try:
                    with open(f"/proc/{child}/comm") as f:
                        found[child] = f.read().strip()
                except FileNotFoundError:
                    continue
                todo.append(child)
    return found


# How the second click follows the first, in seconds; None: once the first has ended.
GAPS = (0.0, 0.05, 0.3, 1.0, 2.0, None)
# How the custom endpoint answers (the test server's modes that end by themselves).
CUSTOM_MODES = ("fast", "fast", "ok", "slow", "broken-stream", "stream-error", "no-stream", "empty",
                "500", "429", "web-page", "latency")


def idle(w):
    return not w.exists("#models-timing") and w.attr("#fetch-models", "disabled") is None \
        and w.attr("#test-run", "disabled") is None


def one_round(kestro, w, test_server, rng, number):
    provider = rng.choice(("groq", "groq", "custom"))
    w.click(f'.tile[data-provider="{provider}"]')
    if provider == "groq":
        w.set_value("#api-key", "gsk-loop")
    else:
        w.wait("#custom-base-url")
        w.set_value("#custom-base-url", test_server.base(rng.choice(CUSTOM_MODES)))
    first, second = rng.sample(("#fetch-models", "#test-run"), 2) if rng.random() < 0.5 else \
        ("#fetch-models", "#test-run")
    w.click(first)
    gap = rng.choice(GAPS)
    if gap is None:
        wait_for(lambda: idle(w), timeout=60, what="the first to end")
    else:
        time.sleep(gap)
    if w.attr(second, "disabled") is None:
        w.click(second)
    if rng.random() < 0.2:  # a refresh again, or another provider, while things run
        time.sleep(rng.random())
        if rng.random() < 0.5:
            w.click('.tile[data-provider="openai"]')
        elif w.attr("#fetch-models", "disabled") is None:
            w.click("#fetch-models")
    wait_for(lambda: idle(w), timeout=60, what=f"round {number} to end")
    # The reported exit came about 2 s after the page had settled: the next round waits that long.
    time.sleep(rng.choice((0.0, 0.5, 2.5)))
    if kestro.process.poll() is not None:
        raise RuntimeError("ended")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=100)
    parser.add_argument("--seed", type=int, default=int(time.time()))
    args = parser.parse_args()
    rng = random.Random(args.seed)

    provider = TestProvider(lifetime=24 * 3600)
    kestro = Kestro(env={
        "KESTRO_TEST_URL_MAP": "https://api.groq.com/openai/v1=" + provider.base("latency")}
    ).wait_loaded(timeout=120)
    w = MainWindow(kestro)
    done = 0
    started = time.monotonic()
    helpers = {}
    ended_helpers = []
    try:
        w.finish_quick_start()
        w.open_page("providers")
        for number in range(1, args.rounds + 1):
            one_round(kestro, w, provider, rng, number)
            done = number
            # A helper process that ends is as much a finding as the program ending.
            now = descendants(kestro.process.pid)
            ended_helpers += [f"{name} ({pid}) in round {number}" for pid, name in helpers.items()
                              if pid not in now]
            helpers = now
            if number % 10 == 0:
                print(f"round {number}: alive after {time.monotonic() - started:.0f} s", flush=True)
    except Exception as error:  # the program ended, or stopped answering: say how, below
        print(f"stopped in round {done + 1}: {error!r}", flush=True)
    code = kestro.process.poll()
    print(f"seed {args.seed}: {done} of {args.rounds} rounds, program "
          + ("running" if code is None else f"ended with {code}")
          + f"; helper processes that ended: {', '.join(ended_helpers) or 'none'}")
    if code is not None or done < args.rounds:
        print(kestro.last_lines(60))
    kestro.stop(keep_home=code is not None)
    provider.stop()
    return 0 if code is None and done == args.rounds and not ended_helpers else 1


if __name__ == "__main__":
    sys.exit(main())
