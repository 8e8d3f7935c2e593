#!/usr/bin/env bash
# Builds the Debian package, checks its contents and control fields, unpacks
# it into a temporary folder (the machine's own installation is not touched)
# and runs the unpacked set-up tool and client there against a new SQLite
# database: the client must start and log in.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$build"
cpack -G DEB -B "$work/out" >/dev/null
deb=$(ls "$work"/out/velmora_*.deb)

fields=$(dpkg-deb -f "$deb" Package Version Depends)
echo "$fields"
grep -q '^Package: velmora$' <<<"$fields"
for dep in libqt6sql6-sqlite libqt6sql6-psql libsodium fonts-wqy-microhei qt6-translations-l10n libqt6widgets6; do
  grep -q "$dep" <<<"$fields" || { echo "Depends lacks $dep"; exit 1; }
done

contents=$(dpkg-deb -c "$deb")
for path in ./opt/velmora/velmora ./opt/velmora/velmora-setup ./usr/bin/velmora ./usr/bin/velmora-setup \
            ./usr/share/applications/velmora.desktop ./usr/share/icons/hicolor/scalable/apps/velmora.svg \
            ./opt/velmora/templates/receipt.json ./var/lib/velmora/; do
  grep -q " $path" <<<"$contents" || { echo "package lacks $path"; exit 1; }
done
grep -q 'usr/bin/velmora -> /opt/velmora/velmora' <<<"$contents"

root="$work/root"
dpkg-deb -x "$deb" "$root"
home="$root/opt/velmora"
mkdir -p "$work/data"
VELMORA_ADMIN_PASSWORD='desk-pw' "$home/velmora-setup" --demo --write-ini "$home" "sqlite:$work/data/velmora.db"
test -f "$home/id.ini"
out=$(printf 'desk-pw\n' | QT_QPA_PLATFORM=offscreen timeout 60 "$home/velmora" --login 系统管理员 --quit-after-login)
echo "$out"
grep -q '^logged in: 系统管理员$' <<<"$out"
# A wrong password does not log in: the client waits at its refusal, so it is stopped by the timeout.
if printf 'wrong\n' | QT_QPA_PLATFORM=offscreen timeout 10 "$home/velmora" --login 系统管理员 --quit-after-login | grep -q 'logged in'; then
  echo "a wrong password logged in"; exit 1
fi
echo "package ok"
