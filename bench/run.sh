#!/usr/bin/env bash
# Prints the figures: start-up time and memory of the process tree against the minimal WebKitGTK
# program, page-call round trip, the capture and paste times against their floors, the undo time
# in a GTK and a Qt editor, the latency the page HTTP client adds to a streamed piece, and what
# careless or hostile peers cost (descriptors, memory).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
cmake --preset test > /dev/null
cmake --build --preset test -j 4 > /dev/null
cmake --build --preset test -j 4 --target kestro_webkit_baseline > /dev/null
bash scripts/with-x-session.sh /usr/bin/python3 bench/shell_bench.py build/test/kestro \
  build/test/bench/kestro_webkit_baseline
bash scripts/with-x-session.sh /usr/bin/python3 bench/desktop_text_bench.py build/test/kestro
bash scripts/with-x-session.sh /usr/bin/python3 bench/undo_bench.py build/test/kestro
bash scripts/with-x-session.sh /usr/bin/python3 bench/stream_bench.py build/test/kestro
exec bash scripts/with-x-session.sh /usr/bin/python3 bench/pressure_bench.py build/test/kestro
