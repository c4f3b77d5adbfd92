#!/usr/bin/env bash
# Sets up the machine, builds the three programs and starts the workbench:
# the workbench `quorvant`, the emulator `vextrel` and its debug plug-in
# `libzqdebug.so` (with the tool that assembles the emulator's own system ROM
# during the build). Tests and benchmarks are left to scripts/test.sh, which
# configures build/ the same way, so neither rebuilds what the other built.
#
# --build-only does all of this but start the workbench: CI runs it from the
# clean checkout, so a change that breaks the start fails CI. Other arguments
# go to the workbench.
set -euo pipefail
cd "$(dirname "$0")/.."
build_only=false
if [ "${1:-}" = "--build-only" ]; then
  build_only=true
  shift
fi
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja
if [ ! -x build/bin/quorvant ]; then
  echo "start-workbench: the first build takes some minutes; later starts build only what changed."
fi
cmake --build build --parallel "$(nproc)" --target quorvant vextrel zqdebug
if [ "$build_only" = true ]; then
  echo "start-workbench: built build/bin/quorvant, build/bin/vextrel and build/bin/libzqdebug.so"
  exit 0
fi
exec build/bin/quorvant "$@"
