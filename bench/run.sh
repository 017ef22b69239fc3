#!/usr/bin/env bash
# Prints the shell's figures: start-up time, memory of the process tree, page-call round trip.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
cmake --preset test > /dev/null
cmake --build --preset test -j "$(nproc)" > /dev/null
exec bash scripts/with-x-session.sh /usr/bin/python3 bench/shell_bench.py build/test/kestro
