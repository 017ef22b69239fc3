#!/usr/bin/env bash
# Prints the figures of every benchmark in bench/, each under its own private X session: start-up
# time and memory of the process tree against the minimal WebKitGTK program, page-call round
# trip, capture, paste and undo times against their floors, the whole hotkey run, the streamed
# piece and the review popup, the main window, and what careless or hostile peers cost.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
cmake --preset test > /dev/null
cmake --build --preset test -j 4 > /dev/null
cmake --build --preset test -j 4 --target kestro_webkit_baseline > /dev/null
for bench in bench/*_bench.py; do
  extra=()
  # The start-up, memory and pill figures are ratios to the minimal WebKitGTK program measured
  # beside it, which also shows the built pages for the engine's own figure.
  case "$(basename "$bench")" in
    shell_bench.py | pill_round_trip_bench.py)
      extra=(build/test/bench/kestro_webkit_baseline build/test/web-dist) ;;
  esac
  bash scripts/with-x-session.sh /usr/bin/python3 "$bench" build/test/kestro "${extra[@]}"
done
