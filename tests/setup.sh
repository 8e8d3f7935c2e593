#!/usr/bin/env bash
# The set-up tool from the command line, on one engine (sqlite or pg; pg uses
# the test run's server in PG_DIR): --version prints and touches nothing,
# --set-version stores; a relative SQLite file is made beside the id.ini that
# names it (or in the current folder without one) and a client in that folder
# finds it; a second set-up of a database with tables refuses without
# pointing at --replace; --join on a database with tables keeps every row,
# replaces the desk's id.ini (the old one kept as id.ini.bak) and the client
# logs in through it; --join --replace is refused.
set -euo pipefail
build=$1
engine=$2
pg_dir=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
setup="$build/velmora-setup"
export VELMORA_ADMIN_PASSWORD='setup-pw'

# A client of its own folder (the program folder is the executable's).
desk() { mkdir -p "$work/$1" && cp "$build/velmora" "$work/$1/velmora" && echo "$work/$1"; }
logs_in() { # FOLDER
  printf 'setup-pw\n' | QT_QPA_PLATFORM=offscreen timeout 60 "$1/velmora" --login 系统管理员 --quit-after-login \
    2>"$work/client.err" | grep -q '^logged in: 系统管理员$'
}
owners() { # CONNECTION: the number of owners
  case "$1" in
    sqlite:*) python3 -c 'import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute("select count(*) from yonghu").fetchone()[0])' "${1#sqlite:}" ;;
    *) psql -h 127.0.0.1 -p "$port" -U postgres -d "$2" -Atc 'select count(*) from yonghu' ;;
  esac
}

out=$("$setup" --version)
[ "$out" = "velmora-setup $(sed -n 's/^project(velmora VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../CMakeLists.txt")" ] ||
  fail "--version printed '$out'"
[ -z "$(ls "$work")" ] || fail "--version made files"

if [ "$engine" = sqlite ]; then
  # Relative to the id.ini's folder, not to where the tool was started.
  mkdir "$work/cwd"
  deskA=$(desk deskA)
  (cd "$work/cwd" && "$setup" --demo --set-version 'v3.0 2030-01-01' --write-ini "$deskA" sqlite:rel/b.db) >/dev/null
  [ -f "$deskA/rel/b.db" ] || fail "the database is not beside id.ini: $(find "$work" -name b.db)"
  [ ! -e "$work/cwd/rel" ] || fail "the database was made in the current folder"
  grep -q '^地址=sqlite:rel/b.db$' "$deskA/id.ini" || fail "id.ini: $(cat "$deskA/id.ini")"
  grep -q '^版本=v3.0 2030-01-01$' "$deskA/id.ini" || fail "id.ini version: $(cat "$deskA/id.ini")"
  stored=$(python3 -c 'import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute("select * from system").fetchone())' "$deskA/rel/b.db")
  grep -q 'v3.0 2030-01-01' <<<"$stored" || fail "stored version: $stored"
  logs_in "$deskA" || fail "the client does not find the database: $(cat "$work/client.err")"
  # Without an id.ini: the current folder.
  (cd "$work/cwd" && "$setup" sqlite:here.db) >/dev/null
  [ -f "$work/cwd/here.db" ] || fail "without --write-ini the database is not in the current folder"
  cs="sqlite:$work/shared.db"
else
  port=$(cat "$pg_dir/port")
  db="setup_tool_$$"
  psql -h 127.0.0.1 -p "$port" -U postgres -qc "create database $db"
  trap 'psql -h 127.0.0.1 -p "$port" -U postgres -qc "drop database if exists $db" >/dev/null 2>&1; rm -rf "$work"' EXIT
  cs="postgresql:host=127.0.0.1 port=$port dbname=$db user=postgres"
fi

# The first desk creates the database; a second plain set-up refuses and
# points at --join, never at --replace.
first=$(desk first)
"$setup" --demo --write-ini "$first" "$cs" >/dev/null
before=$(owners "$cs" "${db:-}")
[ "$before" -gt 0 ] || fail "no demo owners"
if "$setup" "$cs" >"$work/out" 2>&1; then fail "a second set-up succeeded"; fi
grep -q -- '--join' "$work/out" || fail "no advice to join: $(cat "$work/out")"
! grep -q -- '--replace' "$work/out" || fail "advice to replace: $(cat "$work/out")"
if "$setup" --join --replace "$cs" >/dev/null 2>&1; then fail "--join --replace was accepted"; fi
[ "$(owners "$cs" "${db:-}")" = "$before" ] || fail "rows changed"

# A second desk that has an id.ini of its own (an embedded database) joins.
second=$(desk second)
"$setup" --write-ini "$second" "sqlite:$work/own.db" >/dev/null
old=$(cat "$second/id.ini")
out=$("$setup" --join --write-ini "$second" "$cs")
grep -q '未做改动' <<<"$out" || fail "join said: $out"
[ "$(owners "$cs" "${db:-}")" = "$before" ] || fail "join changed the rows"
grep -qF "地址=$cs" "$second/id.ini" || fail "id.ini not replaced: $(cat "$second/id.ini")"
[ "$(cat "$second/id.ini.bak")" = "$old" ] || fail "the old id.ini was not kept"
[ "$(stat -c %a "$second/id.ini")" = 600 ] || fail "id.ini is $(stat -c %a "$second/id.ini")"
logs_in "$second" || fail "the joined desk does not log in: $(cat "$work/client.err")"
echo "setup tool ok ($engine)"
