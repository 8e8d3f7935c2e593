#!/usr/bin/env bash
# Builds the Debian package and checks it as a Debian desk would: lintian
# finds no error or warning (the /opt layout is overridden, with the reason),
# the control fields and contents are right, and installed (unpacked into a
# temporary root with its postinst run there through DPKG_ROOT; the machine's
# own installation and /etc/group are not touched) it works for every desk
# user of the group velmora: /var/lib/velmora set-gid and the group's,
# id.ini in /etc/opt/velmora readable by the group only, the embedded
# database written by two desk users in turn, refused to a user outside the
# group. The set-up tool writes id.ini 0600, or 0640 for a group it is given.
set -euo pipefail
build=$1
work=$(mktemp -d)
chmod 0755 "$work" # the desk users below must reach the unpacked root
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cd "$build"
cpack -G DEB -B "$work/out" >/dev/null
deb=$(ls "$work"/out/velmora_*.deb)

# lintian: nothing but overridden tags (each override says why).
lintian_out=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v "^running with root privileges") || true
echo "lintian: ${lintian_out:-no tags}"
! grep -qE "^(E|W): " <<<"$lintian_out" || fail "lintian reports errors or warnings"
grep -q '^O: velmora: dir-or-file-in-opt' <<<"$(lintian --show-overrides "$deb" 2>&1)" ||
  fail "the /opt override is not used"

fields=$(dpkg-deb -f "$deb" Package Version Depends Description)
echo "$fields"
grep -q '^Package: velmora$' <<<"$fields"
for dep in libqt6sql6-sqlite libqt6sql6-psql libsodium fonts-wqy-microhei qt6-translations-l10n libqt6widgets6 libqt6svg6 libqt6charts6; do
  grep -q "$dep" <<<"$fields" || fail "Depends lacks $dep"
done
dupes=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | sort | uniq -d)
[ -z "$dupes" ] || fail "Depends names twice: $dupes"
description=$(dpkg-deb -f "$deb" Description)
[ "$(wc -l <<<"$description")" -gt 3 ] || fail "no extended description"
! grep -qi '^velmora' <<<"$description" || fail "the description starts with the package name"

contents=$(dpkg-deb -c "$deb")
for path in ./opt/velmora/velmora ./opt/velmora/velmora-setup ./usr/bin/velmora ./usr/bin/velmora-setup \
            ./usr/share/applications/velmora.desktop ./usr/share/icons/hicolor/scalable/apps/velmora.svg \
            ./opt/velmora/templates/receipt.json ./var/lib/velmora/ ./usr/share/doc/velmora/copyright \
            ./usr/share/doc/velmora/changelog.gz ./usr/share/lintian/overrides/velmora \
            ./usr/share/man/man1/velmora.1.gz ./usr/share/man/man1/velmora-setup.1.gz; do
  grep -q " $path" <<<"$contents" || fail "package lacks $path"
done
grep -q 'usr/bin/velmora -> /opt/velmora/velmora' <<<"$contents"
! grep -q ' \./etc/' <<<"$contents" || fail "files in /etc are not the package's (the desk's set-up writes them)"
# The changelog's newest entry is this version.
version=$(dpkg-deb -f "$deb" Version)
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/velmora/changelog.gz | gunzip | head -1 |
  grep -q "^velmora ($version)" || fail "changelog.gz does not start with version $version"
info=$(dpkg-deb -I "$deb")
for script in postinst postrm; do
  grep -Eq "^ +[0-9]+ bytes, +[0-9]+ lines +\\* +$script +#!/bin/sh" <<<"$info" ||
    fail "$script is not an executable shell script"
done

root="$work/root"
dpkg-deb -x "$deb" "$root"
chmod 0755 "$root"
home="$root/opt/velmora"
etc="$root/etc/opt/velmora"

# Before any set-up the client says which command sets the desk up.
if QT_QPA_PLATFORM=offscreen timeout 60 "$home/velmora" --quit-after-login </dev/null >/dev/null 2>"$work/err"; then
  fail "the client started without id.ini"
fi
grep -q "找不到配置文件 $etc/id.ini.*velmora-setup --join" "$work/err" || fail "before set-up: $(cat "$work/err")"

# The postinst on the unpacked root (its own /etc/group, the machine's is not touched).
mkdir -p "$root/etc"
cp /etc/group "$root/etc/group"
sed -i '/^velmora:/d' "$root/etc/group"
dpkg-deb -e "$deb" "$work/control"
DPKG_ROOT="$root" sh "$work/control/postinst" configure
gid=$(awk -F: '$1 == "velmora" { print $3 }' "$root/etc/group")
[ -n "$gid" ] || fail "postinst made no group velmora"
[ "$(stat -c '%a %g' "$root/var/lib/velmora")" = "2770 $gid" ] ||
  fail "/var/lib/velmora after postinst: $(stat -c '%a %g' "$root/var/lib/velmora")"
[ "$(stat -c '%a %U' "$etc")" = "755 root" ] || fail "$etc after postinst: $(stat -c '%a %U' "$etc")"

# The desk joins its embedded database in the package's folder; the id.ini
# goes to the configuration folder, for the group (its id: the group is the
# unpacked root's).
VELMORA_ADMIN_PASSWORD='desk-pw' "$home/velmora-setup" --join --demo --ini-group "$gid" \
  "sqlite:$root/var/lib/velmora/velmora.db" >/dev/null
[ "$(stat -c '%a %g' "$etc/id.ini")" = "640 $gid" ] || fail "id.ini: $(stat -c '%a %g' "$etc/id.ini")"
[ "$(stat -c '%a %g' "$root/var/lib/velmora/velmora.db")" = "660 $gid" ] ||
  fail "database file: $(stat -c '%a %g' "$root/var/lib/velmora/velmora.db")"
DPKG_ROOT="$root" sh "$work/control/postinst" configure # again, as on an upgrade
[ "$(grep -c '^velmora:' "$root/etc/group")" = 1 ] || fail "the group was added twice"
[ "$(stat -c '%a %g' "$etc/id.ini")" = "640 $gid" ] || fail "id.ini after the upgrade: $(stat -c '%a %g' "$etc/id.ini")"

# Desk users of the group, one after another, each with a voucher left open
# by a desk that died: both log in without a single message box, and the
# second cleans up in the claim folder the first one made.
open_voucher() {
  python3 -c 'import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); c.execute("insert into dlyndx (用户id) values (1)"); c.commit()' \
    "$root/var/lib/velmora/velmora.db"
}
open_vouchers() {
  python3 -c 'import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute("select count(*) from dlyndx where 状态 is null or 状态=\"\"").fetchone()[0])' \
    "$root/var/lib/velmora/velmora.db"
}
as_desk() { # UID GROUPS PASSWORD: logs in with --quit-after-login, output in $work/out, $work/err
  local uid=$1 groups=$2 password=$3
  mkdir -p "$work/home-$uid" && chown "$uid" "$work/home-$uid"
  printf '%s\n' "$password" |
    setpriv --reuid="$uid" --regid="$uid" --groups="$groups" -- \
      env -i HOME="$work/home-$uid" QT_QPA_PLATFORM=offscreen timeout 60 "$home/velmora" --login 系统管理员 --quit-after-login \
      >"$work/desk.out" 2>"$work/err"
}
for uid in 47101 47102; do
  open_voucher
  as_desk "$uid" "$gid" desk-pw || fail "desk user $uid: exit $?: $(cat "$work/err")"
  grep -q "^logged in: 系统管理员$" "$work/desk.out" || fail "desk user $uid did not log in: $(cat "$work/err")"
  ! grep -q 'velmora: ' "$work/err" || fail "desk user $uid saw message boxes: $(cat "$work/err")"
  [ "$(open_vouchers)" = 0 ] || fail "desk user $uid left the dead desk's voucher"
done
claims="$root/var/lib/velmora/velmora.db-open-vouchers"
[ "$(stat -c '%a %g' "$claims")" = "2770 $gid" ] || fail "claim folder: $(stat -c '%a %g' "$claims")"

# A user outside the group reads no id.ini (it may hold the server's password).
if as_desk 47103 47103 desk-pw; then fail "a user outside the group logged in"; fi
grep -q '无法读取配置文件' "$work/err" || fail "outside the group: $(cat "$work/err")"

# A wrong password ends the scripted check at once, with exit code 1.
status=0
as_desk 47101 "$gid" wrong || status=$?
[ "$status" = 1 ] || fail "a wrong password: exit $status"
grep -q '密码错误' "$work/err" || fail "a wrong password: $(cat "$work/err")"
! grep -q "logged in" "$work/desk.out" || fail "a wrong password logged in"

# The set-up tool's own id.ini modes: 0600 by default, 0640 for a named group,
# nothing for an unknown group.
mkdir "$work/own-ini" "$work/shared-ini"
"$home/velmora-setup" --if-missing --write-ini "$work/own-ini" "sqlite:$work/data.db" >/dev/null
[ "$(stat -c %a "$work/own-ini/id.ini")" = 600 ] || fail "id.ini is $(stat -c %a "$work/own-ini/id.ini"), not 600"
"$home/velmora-setup" --if-missing --write-ini "$work/shared-ini" --ini-group "$(id -gn)" "sqlite:$work/data.db" >/dev/null
[ "$(stat -c '%a %G' "$work/shared-ini/id.ini")" = "640 $(id -gn)" ] ||
  fail "id.ini for a group is $(stat -c '%a %G' "$work/shared-ini/id.ini")"
if "$home/velmora-setup" --if-missing --write-ini "$work/no-group" --ini-group no-such-group-here \
     "sqlite:$work/data.db" 2>/dev/null; then
  fail "an unknown group was accepted"
fi
[ ! -e "$work/no-group/id.ini" ]

# Purging takes the desk's configuration away and leaves the ledger.
DPKG_ROOT="$root" sh "$work/control/postrm" purge
[ ! -e "$etc" ] || fail "purge left $etc: $(ls -A "$etc")"
[ -f "$root/var/lib/velmora/velmora.db" ] || fail "purge removed the database"
echo "package ok"
