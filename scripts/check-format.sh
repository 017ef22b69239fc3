#!/usr/bin/env bash
# Lists the C++ files under version control whose layout differs from the repository's
# .clang-format, says how many, and fails when there are any.
#   scripts/check-format.sh          check only; the files are left alone
#   scripts/check-format.sh --fix    rewrite the differing files in place
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

fix=0
case "${1:-}" in
  "") ;;
  --fix) fix=1 ;;
  *) echo "usage: $0 [--fix]" >&2; exit 2 ;;
esac

formatter="${CLANG_FORMAT:-clang-format}"
if ! command -v "$formatter" > /dev/null 2>&1; then
  echo "check-format: $formatter is not installed (scripts/install-deps.sh --with-test-tools)" >&2
  exit 2
fi

mapfile -d '' files < <(git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' '*.inc' '*.ipp')
if [ "${#files[@]}" -eq 0 ]; then
  echo "check-format: no C++ files under version control" >&2
  exit 2
fi

# clang-format --dry-run names each line it would change; one run per batch of files, the
# batches spread over the cores (one process per file took a minute on a busy machine). A batch
# prints its file names in one write so that the batches' lines do not interleave.
# clang-format exits non-zero only when it cannot check (a bad .clang-format, an unreadable
# file): xargs stops at a batch that exits 255.
compare='report="$("$0" --style=file --dry-run -- "$@" 2>&1)" ||
  { printf "%s\n" "$report" >&2; exit 255; }
found="$(printf "%s\n" "$report" |
  grep -oE "^[^:]+:[0-9]+:[0-9]+: warning: code should be clang-formatted" | cut -d : -f 1 | sort -u)"
[ -z "$found" ] || printf "%s\n" "$found"'
listing="$(printf '%s\0' "${files[@]}" | xargs -0 -n 32 -P "$(nproc)" bash -c "$compare" "$formatter")" ||
  { echo "check-format: $formatter could not check the files" >&2; exit 2; }
mapfile -t differing < <(printf '%s' "$listing" | sed '/^$/d' | LC_ALL=C sort -u)

if [ "${#differing[@]}" -eq 0 ]; then
  echo "check-format: all ${#files[@]} C++ files match .clang-format"
  exit 0
fi
if [ "$fix" -eq 1 ]; then
  printf '%s\0' "${differing[@]}" | xargs -0 -n 16 -P "$(nproc)" "$formatter" --style=file -i --
  echo "check-format: reformatted ${#differing[@]} of ${#files[@]} C++ files"
  exit 0
fi
printf '  %s\n' "${differing[@]}"
echo "check-format: ${#differing[@]} of ${#files[@]} C++ files differ from .clang-format" \
  "(scripts/check-format.sh --fix rewrites them)"
exit 1
