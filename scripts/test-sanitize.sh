#!/usr/bin/env bash
# Builds the whole suite with AddressSanitizer (leaks included) and
# UndefinedBehaviorSanitizer in build-san/ and runs its tests and fuzzers there.
# Any sanitizer report fails the run. On two cores the build takes about ten
# minutes and the tests (the instruction exerciser's shards most of it) two.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVC_SANITIZE=ON
cmake --build build-san --parallel "$(nproc)"

export ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# Leaks of the system's font and display libraries, not of ours.
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan-suppressions.txt:print_suppressions=0"
# The two minute-long audio streams measure whether SDL's driver thread keeps
# real time, which the sanitizers' slowdown does not let it do; the same
# output code runs under the sanitizers in the other audio tests.
ctest --test-dir build-san --output-on-failure --parallel "$(nproc)" --timeout 1500 \
  -E 'StreamsAMinuteWithoutRunningDry|PlaysEveryBlockInOrderWithoutSilenceBetween'
