#!/usr/bin/env bash
# Sets up the machine, checks the C++ files' format, builds everything (a
# warning fails the build), checks that every source compiles on its own and
# runs the whole test suite, then
# the same tests again under the address and undefined-behaviour sanitizers.
# Each step ends with a line giving its wall and processor time, the run with
# the totals.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/step-times.sh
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
ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 1500
step_done tests
bash scripts/test-sanitize.sh
steps_total
