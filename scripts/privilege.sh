# Sourced by the scripts that must install packages: how a command runs as
# root. Root runs it as it is; another user through sudo; without sudo the
# script stops and says how to go on (a fresh Debian machine has no sudo, and
# root needs none).

# Prints the prefix that runs a command as root ("" or "sudo"); fails with a
# message when there is none.
root_prefix() {
  if [ "$(id -u)" = 0 ]; then
    echo ""
  elif command -v sudo >/dev/null 2>&1; then
    echo sudo
  else
    echo "This step needs root: run it as root (su -), or install sudo and give this user the right to use it." >&2
    return 1
  fi
}

# Runs a command as root.
as_root() {
  local prefix
  prefix=$(root_prefix) || return 1
  if [ -z "$prefix" ]; then
    "$@"
  else
    "$prefix" "$@"
  fi
}
