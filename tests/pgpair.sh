#!/usr/bin/env bash
# A PostgreSQL primary and its streaming standby on free loopback ports, for
# the failover test. DIR/a and DIR/b are the two servers; DIR/a/port and
# DIR/b/port their ports. Replication is synchronous: a commit returns only
# once the standby has it, so a failover loses no acknowledged charge.
#   start DIR        a is the primary with database NAME (2nd argument), b its standby
#   fail DIR X       server X (a or b) dies (immediate stop, as a crash or power cut)
#   promote DIR X    standby X becomes the primary
#   standby DIR X Y  X is made afresh as a synchronous standby of primary Y
#   stop DIR         both stop, DIR is removed
set -euo pipefail
action=$1
dir=$2
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -n "$bin" ] || { echo "PostgreSQL server binaries are not installed (package postgresql)"; exit 1; }
as_pg() { if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
free_port() { python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])'; }

run_server() { # NAME
  local d=$dir/$1
  as_pg "$bin/pg_ctl" -D "$d/data" -l "$d/server.log" -w -s \
    -o "-p $(cat "$d/port") -k $d -c listen_addresses=127.0.0.1 -c fsync=off -c full_page_writes=off -c TimeZone=America/New_York" start \
    || { cat "$d/server.log"; exit 1; }
}

make_standby() { # STANDBY PRIMARY
  local s=$dir/$1 p=$dir/$2
  if [ -f "$s/data/postmaster.pid" ]; then as_pg "$bin/pg_ctl" -D "$s/data" stop -m immediate -s || true; fi
  rm -rf "$s/data"
  # -R writes primary_conninfo and standby.signal: the copy starts as a standby.
  as_pg "$bin/pg_basebackup" -h 127.0.0.1 -p "$(cat "$p/port")" -U postgres -D "$s/data" -R -X stream --checkpoint=fast --no-sync \
    >"$s/basebackup.log" 2>&1 || { cat "$s/basebackup.log"; exit 1; }
  echo "primary_conninfo = 'host=127.0.0.1 port=$(cat "$p/port") user=postgres application_name=$1'" \
    >>"$s/data/postgresql.auto.conf"
  run_server "$1"
  # The primary waits for this standby on every commit.
  psql -h 127.0.0.1 -p "$(cat "$p/port")" -U postgres -qAt \
    -c "alter system set synchronous_standby_names = '$1'" -c "select pg_reload_conf()" >/dev/null
  for _ in $(seq 1 100); do
    state=$(psql -h 127.0.0.1 -p "$(cat "$p/port")" -U postgres -qAt \
      -c "select sync_state from pg_stat_replication where application_name = '$1'")
    [ "$state" = sync ] && return 0
    sleep 0.1
  done
  echo "standby $1 did not become synchronous"; cat "$s/server.log"; exit 1
}

case "$action" in
start)
  name=$3
  for n in a b; do
    if [ -f "$dir/$n/data/postmaster.pid" ]; then as_pg "$bin/pg_ctl" -D "$dir/$n/data" stop -m immediate >/dev/null 2>&1 || true; fi
  done
  rm -rf "$dir"; mkdir -p "$dir/a" "$dir/b"
  [ "$(id -u)" = 0 ] && chown -R postgres:postgres "$dir"
  free_port >"$dir/a/port"
  free_port >"$dir/b/port"
  # trust also covers replication connections from 127.0.0.1.
  as_pg "$bin/initdb" -D "$dir/a/data" -U postgres --auth=trust -E UTF8 --locale=C.UTF-8 --no-sync >"$dir/a/initdb.log" 2>&1 \
    || { cat "$dir/a/initdb.log"; exit 1; }
  run_server a
  psql -h 127.0.0.1 -p "$(cat "$dir/a/port")" -U postgres -qc "create database $name"
  make_standby b a
  ;;
fail)
  as_pg "$bin/pg_ctl" -D "$dir/$3/data" stop -m immediate -s
  ;;
promote)
  as_pg "$bin/pg_ctl" -D "$dir/$3/data" promote -w -s
  ;;
standby)
  make_standby "$3" "$4"
  ;;
stop)
  for n in a b; do
    if [ -f "$dir/$n/data/postmaster.pid" ]; then as_pg "$bin/pg_ctl" -D "$dir/$n/data" stop -m immediate -s || true; fi
  done
  rm -rf "$dir"
  ;;
esac
