#!/usr/bin/env bash
# Installs what building, running and testing the client need (Debian). Only
# the installation runs as root: through sudo when the caller is another user
# (scripts/privilege.sh).
#   scripts/deps.sh --tools  also the formatting and lint tools of scripts/format.sh
#                            and scripts/tidy.sh (not needed to build or test)
set -euo pipefail
source "$(dirname "$0")/privilege.sh"
packages=(build-essential cmake pkg-config
          qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql libgl-dev
          qt6-svg-dev qt6-charts-dev libqt6opengl6-dev libsodium-dev libpq-dev libsqlite3-dev fonts-wqy-microhei fonts-liberation
          postgresql poppler-utils xvfb xauth qt6-translations-l10n libxlsxwriter-dev python3-openpyxl
          lintian)
if [ "${1:-}" = "--tools" ]; then
  packages+=(clang-format clang-tidy)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
