#!/usr/bin/env bash
# Installs what is missing (as root: through sudo when run by another user),
# builds the client and the set-up tool (not the tests and benchmarks),
# creates the embedded demo database on the first run and starts the client
# as the user who ran it.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh
bash scripts/build.sh velmora velmora-setup
# The database lives in a folder of its own (build/database), never beside the
# files a desk exports or opens; the relative path is the id.ini's folder's.
if [ ! -f build/id.ini ]; then
  ./build/velmora-setup --if-missing --demo --write-ini build sqlite:database/velmora.db
fi
exec ./build/velmora "$@"
