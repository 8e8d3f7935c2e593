#!/usr/bin/env bash
# The two commands of the README on a fresh machine: run as root they install
# directly, run by another user they go through sudo, and without sudo they
# stop with a message before anything is installed. run-client.sh builds the
# client and the set-up tool only, and starts the client as its caller. Who
# the caller is comes from `id -u` and `command -v sudo`: the test replaces
# `id`, and runs with a PATH of its own in which sudo, dpkg-query, apt-get
# and cmake are stand-ins that record their calls.
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# A copy of the tree's scripts, so nothing is built or installed for real.
tree="$work/tree"
mkdir -p "$tree/scripts"
cp "$source_dir/run-client.sh" "$source_dir/run-tests.sh" "$tree/"
cp "$source_dir"/scripts/{privilege,deps,build,cmakeargs}.sh "$tree/scripts/"

# bin: the tools the scripts use, and stand-ins that write their calls to $work/calls.
bin="$work/bin"
mkdir -p "$bin"
for tool in bash env grep dirname cat nproc mkdir; do
  ln -s "$(command -v "$tool")" "$bin/$tool"
done
stub() { # NAME BODY
  printf '#!%s\necho "%s $*" >> %s\n%s\n' "$(command -v bash)" "$1" "$work/calls" "${2:-}" > "$bin/$1"
  chmod +x "$bin/$1"
}
# dpkg-query: everything is installed except package lintian, when MISSING is set.
stub dpkg-query 'if [ -n "${MISSING:-}" ] && [ "${*: -1}" = lintian ]; then exit 1; fi; echo -n "install ok installed"'
stub apt-get
stub cmake
with_sudo() { stub sudo 'AS_UID=0 "$@"'; }
without_sudo() { rm -f "$bin/sudo"; }

# The user: `id -u` answers AS_UID.
id() { if [ "${1:-}" = -u ]; then echo "$AS_UID"; else command id "$@"; fi; }
export -f id

run() { # AS_UID MISSING SCRIPT ARGS...
  local uid=$1 missing=$2
  shift 2
  : > "$work/calls"
  env -i PATH="$bin" HOME="$work" AS_UID="$uid" MISSING="$missing" BASH_FUNC_id%%="() $(declare -f id | tail -n +2)" \
    bash "$@" > "$work/out" 2>&1
}

# root_prefix and as_root themselves.
check_prefix() { # UID SUDO? EXPECTED-PREFIX-OR-fail
  local uid=$1 sudo=$2 expected=$3 status=0 got
  if [ "$sudo" = yes ]; then with_sudo; else without_sudo; fi
  got=$(env -i PATH="$bin" AS_UID="$uid" BASH_FUNC_id%%="() $(declare -f id | tail -n +2)" \
          bash -c 'source "$1"; root_prefix' _ "$tree/scripts/privilege.sh" 2>"$work/err") || status=$?
  if [ "$expected" = fail ]; then
    [ "$status" != 0 ] || fail "uid $uid, sudo $sudo: no failure"
    grep -q 'needs root' "$work/err" || fail "uid $uid, sudo $sudo: message '$(cat "$work/err")'"
  else
    [ "$status" = 0 ] || fail "uid $uid, sudo $sudo: failed: $(cat "$work/err")"
    [ "$got" = "$expected" ] || fail "uid $uid, sudo $sudo: prefix '$got', expected '$expected'"
  fi
}
check_prefix 0 no ""
check_prefix 0 yes ""
check_prefix 1000 yes sudo
check_prefix 1000 no fail

# deps.sh: nothing missing installs nothing, as anybody.
with_sudo
run 1000 "" "$tree/scripts/deps.sh" || fail "deps.sh with nothing missing: $(cat "$work/out")"
! grep -q '^apt-get\|^sudo' "$work/calls" || fail "deps.sh installed with nothing missing: $(cat "$work/calls")"
# A missing package: root installs it directly, a user through sudo, a user without sudo not at all.
run 0 yes "$tree/scripts/deps.sh" || fail "deps.sh as root: $(cat "$work/out")"
grep -q '^apt-get install .*lintian' "$work/calls" || fail "root did not install: $(cat "$work/calls")"
! grep -q '^sudo' "$work/calls" || fail "root used sudo"
run 1000 yes "$tree/scripts/deps.sh" || fail "deps.sh as a user: $(cat "$work/out")"
grep -q '^sudo env DEBIAN_FRONTEND=noninteractive apt-get install .*lintian' "$work/calls" ||
  fail "a user did not install through sudo: $(cat "$work/calls")"
without_sudo
if run 1000 yes "$tree/scripts/deps.sh"; then fail "deps.sh without sudo succeeded"; fi
grep -q 'needs root' "$work/out" || fail "no message without sudo: $(cat "$work/out")"
! grep -q '^apt-get' "$work/calls" || fail "installed without root"

# run-client.sh as a user with sudo, first run: only the client and the
# set-up tool are built, the demo database is made, the client starts as the
# user, with the arguments given.
with_sudo
mkdir -p "$tree/build"
printf '#!%s\necho "velmora-setup $*" >> %s\n' "$(command -v bash)" "$work/calls" > "$tree/build/velmora-setup"
printf '#!%s\necho "velmora $* as $(id -u)" >> %s\n' "$(command -v bash)" "$work/calls" > "$tree/build/velmora"
chmod +x "$tree/build/velmora-setup" "$tree/build/velmora"
run 1000 "" "$tree/run-client.sh" --login x || fail "run-client.sh: $(cat "$work/out")"
builds=$(grep '^cmake --build' "$work/calls")
[ "$builds" = "cmake --build build -j$(nproc) --target velmora --target velmora-setup" ] ||
  fail "run-client.sh builds: $builds"
grep -q '^velmora-setup --if-missing --demo --write-ini build sqlite:database/velmora.db$' "$work/calls" ||
  fail "no demo database: $(cat "$work/calls")"
grep -q '^velmora --login x as 1000$' "$work/calls" || fail "client not started as the user: $(cat "$work/calls")"
! grep -q '^sudo' "$work/calls" || fail "run-client.sh used sudo with nothing to install"

# run-tests.sh by a user goes through sudo as a whole (the tests run as
# root), keeping its arguments and the two switches; without sudo it stops.
run 1000 "" "$tree/run-tests.sh" -R package || true
grep -q "^sudo env CI= VELMORA_SKIP_SANITIZE= bash $tree/run-tests.sh -R package\$" "$work/calls" ||
  fail "run-tests.sh as a user: $(cat "$work/calls")"
without_sudo
if run 1000 "" "$tree/run-tests.sh"; then fail "run-tests.sh without sudo succeeded"; fi
grep -q 'needs root' "$work/out" || fail "run-tests.sh without sudo: $(cat "$work/out")"
echo "scripts ok"
