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

source scripts/test-server.sh
start_test_server 11434 || exit 1
trap 'kill "$test_server_pid" 2>/dev/null || true; wait "$test_server_pid" 2>/dev/null || true' EXIT
echo "Test server on http://127.0.0.1:11434/v1: choose \"New custom\" on the Providers page of Kestro's main window."
build/release/kestro "$@"
