#!/usr/bin/env bash
# Installs what is missing, builds and runs every test on SQLite and on a
# throwaway PostgreSQL server (started and stopped by the test run itself).
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh
bash scripts/build.sh
cd build
ctest --output-on-failure -j"$(nproc)" "$@"
