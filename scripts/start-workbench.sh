#!/usr/bin/env bash
# Sets up the machine, builds the three programs and starts the workbench:
# the workbench `quorvant`, the emulator `vextrel` and its debug plug-in
# `libzqdebug.so` (with the tool that assembles the emulator's own system ROM
# during the build). Tests and benchmarks are left to scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ ! -x build/bin/quorvant ]; then
  echo "start-workbench: the first build takes some minutes; later starts build only what changed."
fi
cmake --build build --parallel "$(nproc)" --target quorvant vextrel zqdebug
exec build/bin/quorvant "$@"
