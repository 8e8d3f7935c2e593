#!/usr/bin/env bash
# Configures and builds into build/: every target, or only the targets named
# (run-client.sh builds the client and the set-up tool alone).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/cmakeargs.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "${werror[@]}" >/dev/null
targets=()
for t in "$@"; do
  targets+=(--target "$t")
done
cmake --build build -j"$(nproc)" "${targets[@]}"
