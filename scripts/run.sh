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

test_server_port=11434
if [ "$with_test_server" = yes ]; then
  # Before installing and building, which take a minute or more: the port decides whether the
  # offline start can work at all.
  source scripts/test-server.sh
  if port_in_use "$test_server_port"; then
    echo "Port $test_server_port is in use by another program (a local model server?): stop it, or start without --with-test-server." >&2
    exit 1
  fi
fi

bash scripts/install-deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)"

if [ "$with_test_server" = no ]; then
  exec build/release/kestro "$@"
fi

start_test_server "$test_server_port" || exit 1
trap 'kill "$test_server_pid" 2>/dev/null || true; wait "$test_server_pid" 2>/dev/null || true' EXIT
echo "Test server on http://127.0.0.1:$test_server_port/v1: choose \"New custom\" on the Providers page of Kestro's main window."
build/release/kestro "$@"
