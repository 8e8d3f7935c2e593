#!/usr/bin/env bash
# Builds the Debian package, checks its contents and control fields, unpacks
# it into a temporary folder (the machine's own installation is not touched)
# and runs the unpacked set-up tool and client there against a new SQLite
# database: the client must start and log in. id.ini, which may hold the
# database password, is never readable by everyone: the set-up tool writes it
# 0600 (0640 for a group it is given), and the package's postinst, run on the
# unpacked root, makes the group velmora that owns it (0640) and the database
# folder (2770).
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
postinst=$(dpkg-deb -I "$deb" postinst)
grep -q 'groupadd --system velmora' <<<"$postinst" || { echo "postinst makes no group velmora"; exit 1; }
info=$(dpkg-deb -I "$deb")
grep -Eq '^ +[0-9]+ bytes, +[0-9]+ lines +\* +postinst +#!/bin/sh' <<<"$info" ||
  { echo "postinst is not an executable shell script"; exit 1; }

root="$work/root"
dpkg-deb -x "$deb" "$root"
home="$root/opt/velmora"
mkdir -p "$work/data"
VELMORA_ADMIN_PASSWORD='desk-pw' "$home/velmora-setup" --demo --write-ini "$home" "sqlite:$work/data/velmora.db"
test -f "$home/id.ini"
test "$(stat -c %a "$home/id.ini")" = 600 || { echo "id.ini is $(stat -c %a "$home/id.ini"), not 600"; exit 1; }
mkdir "$work/shared-ini"
"$home/velmora-setup" --if-missing --write-ini "$work/shared-ini" --ini-group "$(id -gn)" "sqlite:$work/data/velmora.db"
test "$(stat -c '%a %G' "$work/shared-ini/id.ini")" = "640 $(id -gn)" ||
  { echo "id.ini for a group is $(stat -c '%a %G' "$work/shared-ini/id.ini")"; exit 1; }
if "$home/velmora-setup" --if-missing --write-ini "$work/no-group" --ini-group no-such-group-here \
     "sqlite:$work/data/velmora.db" 2>/dev/null; then
  echo "an unknown group was accepted"; exit 1
fi
test ! -e "$work/no-group/id.ini"

# The postinst on the unpacked root (its own /etc/group, the machine's is not touched).
mkdir -p "$root/etc"
cp /etc/group "$root/etc/group"
sed -i '/^velmora:/d' "$root/etc/group"
dpkg-deb -e "$deb" "$work/control"
DPKG_ROOT="$root" sh "$work/control/postinst" configure
gid=$(awk -F: '$1 == "velmora" { print $3 }' "$root/etc/group")
test -n "$gid" || { echo "postinst made no group velmora"; exit 1; }
test "$(stat -c '%a %g' "$home/id.ini")" = "640 $gid" || { echo "id.ini after postinst: $(stat -c '%a %g' "$home/id.ini")"; exit 1; }
test "$(stat -c '%a %g' "$root/var/lib/velmora")" = "2770 $gid" ||
  { echo "/var/lib/velmora after postinst: $(stat -c '%a %g' "$root/var/lib/velmora")"; exit 1; }
DPKG_ROOT="$root" sh "$work/control/postinst" configure # again, as on an upgrade
test "$(grep -c '^velmora:' "$root/etc/group")" = 1
out=$(printf 'desk-pw\n' | QT_QPA_PLATFORM=offscreen timeout 60 "$home/velmora" --login 系统管理员 --quit-after-login)
echo "$out"
grep -q '^logged in: 系统管理员$' <<<"$out"
# A wrong password does not log in: the client waits at its refusal, so it is stopped by the timeout.
if printf 'wrong\n' | QT_QPA_PLATFORM=offscreen timeout 10 "$home/velmora" --login 系统管理员 --quit-after-login | grep -q 'logged in'; then
  echo "a wrong password logged in"; exit 1
fi
echo "package ok"
