#!/usr/bin/env bash
# Sets up the machine, checks the C++ files' format, builds everything (a
# warning fails the build), checks that every source compiles on its own, then
# runs the whole test suite: every test once, under the address and
# undefined-behaviour sanitizers where their build has it, in the plain build
# otherwise. Each step ends with a line giving its wall and processor time, the
# run with the totals.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/step-times.sh

# The names of the tests of a build folder, sorted.
test_names() {
  ctest --test-dir "$1" -N | sed -n 's/^ *Test *#[0-9]*: //p' | sort
}
# The lines of standard input as one extended regular expression of
# alternatives, each matched literally.
regex_alternatives() {
  sed 's/[][\\.*^$+?(){}|/]/\\&/g' | paste -sd '|'
}

bash scripts/install-deps.sh
step_done install
bash scripts/check-format.sh
step_done format
cmake -S . -B build -G Ninja
cmake --build build --parallel "$(nproc)"
step_done build
# The test programs and window libraries compile in unity batches: each of
# their sources must also compile on its own.
bash scripts/check-sources-alone.sh
step_done sources-alone
# Every test runs once: under the sanitizers, which check everything a plain
# run checks and more, where the sanitizer build has the test; here those it
# does not build (the benchmarks' and tools' usage).
bash scripts/test-sanitize.sh
# Its steps printed their own figures; this line sums them.
step_done sanitizer-pass
plain_only=$(comm -23 <(test_names build) <(test_names build-san))
if [ -n "$plain_only" ]; then
  ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 1500 \
    -R "^($(regex_alternatives <<< "$plain_only"))\$"
fi
step_done plain-only-tests
steps_total
