#!/usr/bin/env bash
# Sets up the machine, builds the suite and starts the workbench.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$(nproc)"
if [ -x build/bin/quorvant ]; then
  exec build/bin/quorvant "$@"
fi
echo "Built the suite into build/bin; the workbench window is not there yet."
