#!/usr/bin/env bash
# The sanitizer run: builds the tests that drive no window (and the core they
# link) with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-sanitize/ and runs them with ctest (-L core), on SQLite and on a
# PostgreSQL server of their own. Arguments go to ctest. run-tests.sh calls it
# after the ordinary tests; VELMORA_SKIP_SANITIZE=1 skips it there (except in CI).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/cmakeargs.sh
# Line tables only as debug information: quicker to build, and a finding's
# stack still names file and line.
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_SANITIZE=ON "${launcher[@]}" "${werror[@]}" \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" >/dev/null
cmake --build build-sanitize -j"$(nproc)" --target velmora_core_tests
cd build-sanitize
# A finding fails its test: UBSan stops at the first one with a stack trace,
# ASan always stops.
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
ctest --output-on-failure -j"$(nproc)" -L core "$@"
