#!/usr/bin/env bash
# Builds what the test suite runs (the libraries, the test and fuzz programs
# and the programs the tests start; not the benchmarks or the workbench) with
# AddressSanitizer (leaks included) and UndefinedBehaviorSanitizer in
# build-san/ and runs every test and fuzzer there. Any sanitizer report fails
# the run. The build is optimised less (-O1) and keeps only line tables (-g1):
# reports still name the file and line, and the compile costs far less.
#
# The window libraries (Qt widget code, which reads no outside input itself)
# and the test programs' own code with the harnesses they share are not
# compiled again: the sanitizer build links the plain build's (in build/,
# built here first when missing), and everything they call is instrumented
# as the rest: the libraries, and the tools the tests start, which they find
# beside themselves in build-san/bin.
# Every test still runs here.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/step-times.sh
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -G Ninja
fi
cmake --build build --parallel "$(nproc)" --target tvc_tests
flags="-O1 -g1 -DNDEBUG"
# Warnings are not errors here: with the sanitizers' instrumentation GCC 12
# reports flow warnings inside the standard library (maybe-uninitialized in
# std::function, string-op bounds) that the plain build, which does fail on a
# warning, does not have.
cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVC_SANITIZE=ON \
  -DTVC_WERROR=OFF -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" \
  -DTVC_WINDOW_LIBRARIES_FROM="$PWD/build" -DTVC_TEST_PROGRAMS_FROM="$PWD/build"
cmake --build build-san --parallel "$(nproc)" --target tvc_tests
step_done sanitizer-build

export ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# Leaks inside the system's font and D-Bus libraries, not of ours (see the file).
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan-suppressions.txt:print_suppressions=0"
ctest --test-dir build-san --output-on-failure --parallel "$(nproc)" --timeout 1500 -LE '^fuzz$'
step_done sanitizer-tests
ctest --test-dir build-san --output-on-failure --parallel "$(nproc)" --timeout 1500 -L '^fuzz$'
step_done fuzzers
