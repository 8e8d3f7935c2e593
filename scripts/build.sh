#!/usr/bin/env bash
# Configures and builds into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
launcher=()
if command -v ccache >/dev/null 2>&1; then
  # Shares compiled objects between checkouts of the same tree.
  export CCACHE_BASEDIR="$PWD"
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
werror=()
if [ -n "${CI:-}" ]; then
  # CI builds with warnings as errors (see VELMORA_WERROR in CMakeLists.txt).
  werror=(-DVELMORA_WERROR=ON)
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "${werror[@]}" >/dev/null
cmake --build build -j"$(nproc)"
