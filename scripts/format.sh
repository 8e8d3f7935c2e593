#!/usr/bin/env bash
# Formats every tracked C++ file with the root .clang-format (clang-format 14,
# Debian's clang-format package).
#   scripts/format.sh          rewrite the files in place
#   scripts/format.sh --check  change nothing; list the files that are not
#                              formatted and exit 1 if there are any
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null 2>&1 || bash scripts/deps.sh --tools
clang_format=${CLANG_FORMAT:-$(command -v clang-format-14 || command -v clang-format || true)}
if [ -z "$clang_format" ]; then
  echo "clang-format not found: apt-get install clang-format" >&2
  exit 2
fi
mapfile -t files < <(git ls-files '*.cpp' '*.h')
case "${1:-}" in
  --check)
    unformatted=()
    for f in "${files[@]}"; do
      if ! "$clang_format" --style=file --dry-run -Werror "$f" >/dev/null 2>&1; then
        unformatted+=("$f")
      fi
    done
    if [ ${#unformatted[@]} -gt 0 ]; then
      printf '%s\n' "${unformatted[@]}"
      echo "${#unformatted[@]} of ${#files[@]} files are not formatted: run scripts/format.sh" >&2
      exit 1
    fi
    echo "all ${#files[@]} files are formatted"
    ;;
  "")
    "$clang_format" --style=file -i "${files[@]}"
    ;;
  *)
    echo "usage: $0 [--check]" >&2
    exit 2
    ;;
esac
