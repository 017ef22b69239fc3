#!/usr/bin/env bash
# Lists every include that runs up the layers (main → app → commands → shell → platform → core;
# manifest/ may use core and shell) and exits 1 when there is one. The build fails on such an
# include too (each layer sees only its own headers and those below); this names them all at once.
set -euo pipefail
cd "$(dirname "$0")/.."

allowed_for() {
  case "$1" in
    core) echo "core" ;;
    platform) echo "core platform" ;;
    shell) echo "core platform shell" ;;
    manifest) echo "core platform shell manifest" ;;
    commands) echo "core platform shell commands" ;;
    app) echo "core platform shell manifest commands app" ;;
  esac
}

found=0
while IFS= read -r file; do
  case "$file" in
    manifest/*) layer=manifest ;;
    src/*/*) layer=${file#src/}; layer=${layer%%/*} ;;
    *) continue ;;  # src/main.cpp sits on top and may include anything
  esac
  allowed=" $(allowed_for "$layer") "
  while IFS= read -r line; do
    target=$(sed -E 's/^#include "([a-z_]+)\/.*/\1/' <<<"${line#*:}")
    if [[ "$allowed" != *" $target "* ]]; then
      echo "$file:$line"
      found=1
    fi
  done < <(grep -nE '^#include "[a-z_]+/' "$file" || true)
done < <(git ls-files 'src/*.cpp' 'src/*.hpp' 'manifest/*.cpp' 'manifest/*.hpp')
exit "$found"
