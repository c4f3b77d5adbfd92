#!/usr/bin/env bash
# Builds everything with clang in build-clang/ (a warning fails the build, as
# with GCC) and runs the whole test suite there, so that the code stays
# portable between the two compilers. Not part of CI, which stays within its
# time with the GCC build and the sanitizer build alone.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/step-times.sh
bash scripts/install-deps.sh --clang
step_done install
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
jobs="${JOBS:-$(nproc)}"
cmake -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVC_WERROR=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}"
cmake --build build-clang --parallel "$jobs"
step_done clang-build
ctest --test-dir build-clang --output-on-failure --parallel "$jobs" --timeout 1500
step_done clang-tests
