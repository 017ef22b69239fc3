#!/usr/bin/env bash
# The whole test suite on a fresh Debian 12 machine: installs what is needed, checks the C++
# layout, builds the pages once and each configuration's targets, fuzzes the page-call path for a
# bounded time, then runs the unit, front-end and integration tests under a headless X session.
# Each stage's time and the total are printed at the end, also when a stage fails.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# The tree is formatted as .clang-format says: a file that differs fails the run (0 would only list
# them).
format_enforced=1

stage_names=()
stage_seconds=()
current_stage=""
run_started=$SECONDS

print_times() {
  local status=$?
  echo
  echo "Time per stage:"
  local i
  for i in "${!stage_names[@]}"; do
    printf '  %-22s %4d:%02d\n' "${stage_names[$i]}" $((stage_seconds[i] / 60)) \
      $((stage_seconds[i] % 60))
  done
  if [ -n "$current_stage" ]; then
    local spent=$((SECONDS - stage_started))
    printf '  %-22s %4d:%02d  (failed)\n' "$current_stage" $((spent / 60)) $((spent % 60))
  fi
  local total=$((SECONDS - run_started))
  printf '  %-22s %4d:%02d\n' "total" $((total / 60)) $((total % 60))
  exit "$status"
}
trap print_times EXIT

# stage NAME COMMAND...: runs the command and records how long it took.
stage() {
  current_stage="$1"
  stage_started=$SECONDS
  shift
  "$@"
  stage_names+=("$current_stage")
  stage_seconds+=($((SECONDS - stage_started)))
  current_stage=""
}

check_format() {
  if [ "$format_enforced" = 1 ]; then
    bash scripts/check-format.sh
  else
    bash scripts/check-format.sh || echo "check-format: not enforced until the tree is reformatted"
  fi
}

jobs="$(nproc)"
fuzz_seconds="${KESTRO_FUZZ_SECONDS:-60}"

# A build stage's time includes configuring it. configure_and_build PRESET [CMAKE ARGUMENTS...]
configure_and_build() {
  local preset="$1"
  shift
  cmake --preset "$preset" "$@" > /dev/null
  cmake --build --preset "$preset" -j "$jobs"
}

# The pages are built by Vite once (with their type check); the release, sanitize and test trees
# embed this same output instead of each running Vite.
web_dist="$PWD/build/web-dist"
build_web() {
  (cd web && npm run build -- --outDir "$web_dist" --emptyOutDir)
}

fuzz_run() {
  mkdir -p build/fuzz/corpus
  cp tests/fuzz/seeds/* build/fuzz/corpus/ 2>/dev/null || true
  echo "Fuzzing the page-call path for ${fuzz_seconds}s"
  build/fuzz/tests/fuzz/kestro_fuzz_page_call -max_total_time="$fuzz_seconds" -max_len=65536 \
    -print_final_stats=1 build/fuzz/corpus 2>&1 | tail -n 6
}

# The unit tests once more under AddressSanitizer and UndefinedBehaviorSanitizer: any report
# fails the run. The suppressions cover reports inside fontconfig and JavaScriptCore only.
sanitized_unit_tests() {
  local sanitizers="$PWD/tests/sanitizers"
  ASAN_OPTIONS="suppressions=$sanitizers/asan.supp:detect_leaks=1" \
  LSAN_OPTIONS="suppressions=$sanitizers/lsan.supp" \
  UBSAN_OPTIONS="suppressions=$sanitizers/ubsan.supp:print_stacktrace=1:halt_on_error=1" \
    bash -c 'build/sanitize/tests/kestro_unit_tests --gtest_brief=1 &&
             build/sanitize/tests/kestro_asset_tests --gtest_brief=1'
}

stage "install" bash scripts/install-deps.sh --with-test-tools
stage "format check" check_format
stage "layer check" bash scripts/layer-includes.sh

stage "web build" build_web

stage "fuzz build" configure_and_build fuzz
stage "fuzz run" fuzz_run

# The release configuration is what the README's run command builds: it must build too.
stage "release build" configure_and_build release -DKESTRO_WEB_PREBUILT="$web_dist"

stage "sanitize build" configure_and_build sanitize -DKESTRO_WEB_PREBUILT="$web_dist"
stage "sanitize unit tests" sanitized_unit_tests

stage "test build" configure_and_build test -DKESTRO_WEB_PREBUILT="$web_dist"
# The fast tests side by side, then the integration tests one at a time: they drive real
# programs whose timing suffers when the machine is busy.
stage "unit tests" ctest --preset test -j "$jobs" --timeout 300 --label-exclude integration
stage "integration tests" bash scripts/with-x-session.sh \
  ctest --preset test --timeout 600 --label-regex integration
