#!/usr/bin/env bash
# Installs what Kestro needs on Debian 12, builds the release configuration and starts it.
#
#   bash scripts/run.sh                      start Kestro
#   bash scripts/run.sh --with-test-server   also start the local OpenAI-compatible test server
#                                            on the custom provider's default address
#                                            (127.0.0.1:11434), to try Kestro offline
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

with_test_server=no
if [ "${1:-}" = "--with-test-server" ]; then
  with_test_server=yes
  shift
fi

bash scripts/install-deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)"

if [ "$with_test_server" = no ]; then
  exec build/release/kestro "$@"
fi

python3 tests/test_server/openai_test_server.py --port 11434 --lifetime 86400 > /dev/null &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT
sleep 0.5
if ! kill -0 "$server" 2>/dev/null; then
  echo "the test server could not start: is port 11434 in use?" >&2
  exit 1
fi
echo "Test server on http://127.0.0.1:11434/v1: choose the Custom provider in Kestro's main window."
build/release/kestro "$@"
