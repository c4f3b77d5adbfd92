#!/usr/bin/env bash
# Runs scripts/check-sources-alone.sh on a small build folder: a unity batch
# of ten sources with one set of flags, that compiles as a batch. Each case
# takes out one include that a batch neighbour brings in, and the check must
# fail naming that source and line, and remove its temporary files; with
# every include in place it must pass.
#   check-sources-alone-test.sh COMPILER
set -uo pipefail
compiler="${1:-c++}"
script="$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-sources-alone.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The library headers at the top of the sources, enough of them shared for
# the check to build a precompiled header of them.
top='#include <array>
#include <deque>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>'

write_fixture() {
  rm -rf "$work/folder"
  mkdir -p "$work/folder/Unity" "$work/folder/src"
  local src="$work/folder/src"
  printf '%s\n\nint first() { return std::map<int, int>{{1, 2}}.size(); }\n' "$top" >"$src/First.cpp"
  printf '%s\n\nint second() { return std::set<int>{1}.size(); }\n' "$top" >"$src/Second.cpp"
  printf '%s\n\nint third() { return std::map<int, int>{}.size(); }\n' "$top" >"$src/Third.cpp"
  printf '#pragma once\n\n#include <vector>\n\nstd::vector<int> numbers();\n' >"$src/Numbers.h"
  printf '#include "src/Numbers.h"\n\n%s\n\nstd::vector<int> numbers() { return {1}; }\n' "$top" \
    >"$src/Numbers.cpp"
  # Sources enough to share a precompiled header of the library headers.
  local name
  for name in A B C D E F; do
    printf '%s\n\nint more%s() { return std::string("%s").size(); }\n' "$top" "$name" "$name" \
      >"$src/More$name.cpp"
  done
  for name in First Second Third Numbers MoreA MoreB MoreC MoreD MoreE MoreF; do
    echo "#include \"$src/$name.cpp\""
  done >"$work/folder/Unity/unity_0_cxx.cxx"
  cat >"$work/folder/compile_commands.json" <<JSON
[
{
  "directory": "$work/folder",
  "command": "$compiler -I$work/folder -std=c++20 -Wall -Werror -o unity_0_cxx.cxx.o -c $work/folder/Unity/unity_0_cxx.cxx",
  "file": "$work/folder/Unity/unity_0_cxx.cxx"
}
]
JSON
}

# Runs the check; expects STATUS and, on failure, an error at each FILE:LINE.
run_check() { # CASE STATUS [FILE:LINE...]
  local case="$1" expected="$2" out status place
  shift 2
  out="$(bash "$script" "$work/folder" 2>&1)"
  status=$?
  [ "$status" = "$expected" ] || fail "$case: the check ended with $status, not $expected:"$'\n'"$out"
  for place in "$@"; do
    grep -q "$place:[0-9]*: error" <<<"$out" || fail "$case: the check named no error at $place:"$'\n'"$out"
  done
  if [ "$expected" = 0 ] && grep -q 'warning' <<<"$out"; then
    fail "$case: the check warned:"$'\n'"$out"
  fi
  if compgen -G "$work/folder/check-sources-alone.*" >/dev/null; then
    fail "$case: the check left its temporary folder behind"
  fi
}

# The batch as the build compiles it, which must still pass.
batch_compiles() { # CASE
  (cd "$work/folder" && $compiler -I"$work/folder" -std=c++20 -Wall -Werror -fsyntax-only \
    Unity/unity_0_cxx.cxx) || fail "$1: the fixture's batch does not compile"
}

write_fixture
batch_compiles "every include in place"
run_check "every include in place" 0

write_fixture
src="$work/folder/src"
# Third.cpp leans on First.cpp's <map>, a header of the precompiled header
# that the other sources share.
sed -i '/#include <map>/d' "$src/Third.cpp"
# Numbers.h leans on <vector>, which Numbers.cpp includes only after it and
# the earlier sources of the batch bring in.
sed -i '/#include <vector>/d' "$src/Numbers.h"
# Second.cpp uses std::string in a line of code above its own includes.
sed -i '1i int size = sizeof(std::string);' "$src/Second.cpp"
batch_compiles "includes taken out"
run_check "includes taken out" 1 "src/Third.cpp:8" "src/Numbers.h:4" "src/Second.cpp:1"

[ "$failures" = 0 ] && echo "check-sources-alone: every case passed"
exit $((failures > 0))
