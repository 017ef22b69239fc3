"""Runs inside a terminal under test: prints a line to select, then appends every line typed (as
the terminal's line discipline delivers it) to a file, and notes every SIGINT it receives."""

import signal
import sys

OUT = sys.argv[1]


def note(text):
    with open(OUT, "a", encoding="utf-8") as f:
        f.write(text + "\n")


signal.signal(signal.SIGINT, lambda *_: note("<SIGINT>"))
print("alpha beta gamma", flush=True)
note("<ready>")
while True:
    try:
        line = sys.stdin.readline()
    except KeyboardInterrupt:
        continue
    if not line:
        break
    note("line:" + line.rstrip("\n"))
