#!/usr/bin/env bash
# Prints the figures: reading a 1 MiB page call, start-up time and memory of the process tree
# against the minimal WebKitGTK program, page-call round trip, the capture and paste times
# against their floors, and the latency the page HTTP client adds to a streamed piece.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
cmake --preset test > /dev/null
cmake --build --preset test -j 4 > /dev/null
cmake --build --preset test -j 4 --target kestro_webkit_baseline kestro_json_parse_bench > /dev/null
build/test/bench/kestro_json_parse_bench
bash scripts/with-x-session.sh /usr/bin/python3 bench/shell_bench.py build/test/kestro \
  build/test/bench/kestro_webkit_baseline
bash scripts/with-x-session.sh /usr/bin/python3 bench/desktop_text_bench.py build/test/kestro
exec bash scripts/with-x-session.sh /usr/bin/python3 bench/stream_bench.py build/test/kestro
