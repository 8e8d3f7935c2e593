#!/usr/bin/env bash
# Installs what is missing, builds and runs every test on SQLite and on a
# throwaway PostgreSQL server (started and stopped by the test run itself),
# then builds the tests that drive no window with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-sanitize/ and runs them again there
# (scripts/sanitize.sh). VELMORA_SKIP_SANITIZE=1 skips that second run on a
# developer's machine; CI always runs it.
# The tests run as root (they start a PostgreSQL server as its own user and
# drop privileges to check permissions): another user's run goes through sudo.
set -euo pipefail
cd "$(dirname "$0")"
if [ "$(id -u)" != 0 ]; then
  source scripts/privilege.sh
  prefix=$(root_prefix)
  exec "$prefix" env CI="${CI:-}" VELMORA_SKIP_SANITIZE="${VELMORA_SKIP_SANITIZE:-}" bash "$PWD/run-tests.sh" "$@"
fi
bash scripts/deps.sh
bash scripts/build.sh
(cd build && ctest --output-on-failure -j"$(nproc)" "$@")
if [ -n "${CI:-}" ] || [ -z "${VELMORA_SKIP_SANITIZE:-}" ]; then
  bash scripts/sanitize.sh "$@"
else
  echo "Sanitizer run skipped (VELMORA_SKIP_SANITIZE is set)."
fi
