#!/usr/bin/env bash
# Prints the figures: start-up time, memory of the process tree, page-call round trip, and the
# capture and paste times against their floors, the whole replace loop from hotkey to pasted
# text against the same floors, the latency the page HTTP client adds to a streamed piece, and
# the update service's check and install against the floor of fetching and writing the package.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
cmake --preset test > /dev/null
cmake --build --preset test -j "$(nproc)" > /dev/null
bash scripts/with-x-session.sh /usr/bin/python3 bench/shell_bench.py build/test/kestro
bash scripts/with-x-session.sh /usr/bin/python3 bench/desktop_text_bench.py build/test/kestro
bash scripts/with-x-session.sh /usr/bin/python3 bench/pipeline_bench.py build/test/kestro
bash scripts/with-x-session.sh /usr/bin/python3 bench/update_bench.py build/test/kestro
exec bash scripts/with-x-session.sh /usr/bin/python3 bench/stream_bench.py build/test/kestro
