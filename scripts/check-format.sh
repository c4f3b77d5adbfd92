#!/usr/bin/env bash
# Fails, naming the files, when a C++ file the repository tracks differs from
# what clang-format makes of it under .clang-format. `--fix` formats them.
set -euo pipefail
cd "$(dirname "$0")/.."
fix=0
if [ "${1:-}" = "--fix" ]; then fix=1; fi
unformatted=()
while IFS= read -r -d '' file; do
  if ! clang-format --dry-run -Werror "$file" >/dev/null 2>&1; then unformatted+=("$file"); fi
done < <(git ls-files -z '*.cpp' '*.h')
if [ ${#unformatted[@]} -eq 0 ]; then
  echo "check-format: every file is formatted"
  exit 0
fi
if [ $fix -eq 1 ]; then
  clang-format -i "${unformatted[@]}"
  echo "check-format: formatted ${#unformatted[@]} files"
  exit 0
fi
echo "check-format: these files differ from clang-format's output (run scripts/check-format.sh --fix):"
printf '  %s\n' "${unformatted[@]}"
exit 1
