#!/usr/bin/env bash
# Compiles every source that the build compiles inside a unity batch (test
# programs and window libraries, see TVC_UNITY_BUILD in CMakeLists.txt) on its
# own, with its target's flags and -fsyntax-only, and fails naming the first
# errors when one does not compile: a source must include what it uses, not
# lean on a header that an earlier source of its batch brought in. Run after
# the build of the folder (default build/), whose generated headers the
# sources include. A source's check costs about half its compile.
#   check-sources-alone.sh [FOLDER [PATTERN]]   PATTERN (grep -E) picks sources
set -euo pipefail
cd "$(dirname "$0")/.."
folder="${1:-build}"
pattern="${2:-.}"
commands="$folder/compile_commands.json"
[ -f "$commands" ] || { echo "check-sources-alone: $commands is missing" >&2; exit 2; }

# compile_commands.json as CMake writes it: "command" comes before "file" in
# each entry, one key a line.
checks=()
command=""
while IFS= read -r line; do
  case "$line" in
    *'"command": "'*)
      command="${line#*\"command\": \"}"
      command="${command%\",}"
      # JSON's escapes back to the shell text.
      command="${command//\\\\/$'\x01'}"
      command="${command//\\\"/\"}"
      command="${command//$'\x01'/\\}"
      ;;
    *'"file": "'*/Unity/unity_*_cxx.cxx'"'*)
      batch="${line#*\"file\": \"}"
      batch="${batch%\"*}"
      compiler="${command%% -o *}"
      while IFS= read -r source; do
        checks+=("$compiler -fsyntax-only $source")
      done < <(sed -n 's/^#include "\(.*\)"$/\1/p' "$batch" | grep -E -- "$pattern" || true)
      ;;
  esac
done < "$commands"

if [ ${#checks[@]} -eq 0 ]; then
  echo "check-sources-alone: no unity batches in $commands"
  exit 0
fi
echo "check-sources-alone: compiling ${#checks[@]} batched sources on their own"
cd "$folder"
if ! printf '%s\0' "${checks[@]}" | xargs -0 -n1 -P "$(nproc)" sh -c; then
  echo "check-sources-alone: a source above does not compile on its own" >&2
  exit 1
fi
echo "check-sources-alone: every batched source compiles on its own"
