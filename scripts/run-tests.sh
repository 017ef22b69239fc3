#!/usr/bin/env bash
# The whole test suite on a fresh Debian 12 machine: installs what is needed, builds the test
# configuration, fuzzes the page-call path for a bounded time, then runs the unit, front-end and
# integration tests under a headless X session.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/install-deps.sh --with-test-tools

jobs="$(nproc)"
fuzz_seconds="${KESTRO_FUZZ_SECONDS:-60}"
cmake --preset fuzz > /dev/null
cmake --build --preset fuzz -j "$jobs"
mkdir -p build/fuzz/corpus
cp tests/fuzz/seeds/* build/fuzz/corpus/ 2>/dev/null || true
echo "Fuzzing the page-call path for ${fuzz_seconds}s"
build/fuzz/tests/fuzz/kestro_fuzz_page_call -max_total_time="$fuzz_seconds" -max_len=65536 \
  -print_final_stats=1 build/fuzz/corpus 2>&1 | tail -n 6

# The release configuration is what the README's run command builds: it must build too.
cmake --preset release > /dev/null
cmake --build --preset release -j "$jobs"

# The unit tests once more under AddressSanitizer and UndefinedBehaviorSanitizer: any report
# fails the run. The suppressions cover reports inside fontconfig and JavaScriptCore only.
cmake --preset sanitize > /dev/null
cmake --build --preset sanitize -j "$jobs"
sanitizers="$PWD/tests/sanitizers"
ASAN_OPTIONS="suppressions=$sanitizers/asan.supp:detect_leaks=1" \
LSAN_OPTIONS="suppressions=$sanitizers/lsan.supp" \
UBSAN_OPTIONS="suppressions=$sanitizers/ubsan.supp:print_stacktrace=1:halt_on_error=1" \
  bash -c 'build/sanitize/tests/kestro_unit_tests --gtest_brief=1 &&
           build/sanitize/tests/kestro_asset_tests --gtest_brief=1'

cmake --preset test
cmake --build --preset test -j "$jobs"
# The fast tests side by side, then the integration tests one at a time: they drive real
# programs whose timing suffers when the machine is busy.
ctest --preset test -j "$jobs" --timeout 300 --label-exclude integration
bash scripts/with-x-session.sh ctest --preset test --timeout 600 --label-regex integration
