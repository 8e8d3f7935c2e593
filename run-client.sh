#!/usr/bin/env bash
# Installs what is missing, builds, creates the embedded demo database on the
# first run and starts the client.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh
bash scripts/build.sh
# The database lives in a folder of its own (build/database), never beside the
# files a desk exports or opens.
if [ ! -f build/id.ini ]; then
  ./build/velmora-setup --if-missing --demo --write-ini build sqlite:database/velmora.db
fi
exec ./build/velmora "$@"
