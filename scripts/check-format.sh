#!/usr/bin/env bash
# Fails, naming the files, when a C++ file the repository tracks differs from
# what clang-format makes of it under .clang-format. `--fix` formats them.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "check-format: clang-format is missing" >&2; exit 2; }
# One clang-format run over every file: it names each place that differs.
mapfile -t unformatted < <(git ls-files -z '*.cpp' '*.h' |
  xargs -0 clang-format --dry-run 2>&1 |
  sed -n 's/^\(.*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' | sort -u)
if [ ${#unformatted[@]} -eq 0 ]; then
  echo "check-format: every file is formatted"
  exit 0
fi
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${unformatted[@]}"
  echo "check-format: formatted ${#unformatted[@]} files"
  exit 0
fi
echo "check-format: these files differ from clang-format's output (run scripts/check-format.sh --fix):"
printf '  %s\n' "${unformatted[@]}"
exit 1
