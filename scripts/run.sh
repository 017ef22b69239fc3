#!/usr/bin/env bash
# Installs what Kestro needs on Debian 12, builds the release configuration and starts it.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/install-deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)"
exec build/release/kestro "$@"
