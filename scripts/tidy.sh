#!/usr/bin/env bash
# Runs clang-tidy (Debian's clang-tidy 14) with the root .clang-tidy over the
# product sources: app/ ui/ data/ charge/ reports/ admin/ printing/ tools/.
#   scripts/tidy.sh              every product source
#   scripts/tidy.sh FILE.cpp...  only these
# Uses build/compile_commands.json (switched on in build/ here; the build dir
# keeps its other settings). Prints the findings and exits 1 if there are any.
# About 10 minutes for the whole product on a 2-core machine.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v run-clang-tidy >/dev/null 2>&1 || bash scripts/deps.sh --tools
cmake -S . -B build -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files 'app/*.cpp' 'ui/*.cpp' 'data/*.cpp' 'charge/*.cpp' 'reports/*.cpp' \
                                    'admin/*.cpp' 'printing/*.cpp' 'tools/*.cpp')
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# run-clang-tidy takes its file arguments as patterns: anchor them.
patterns=()
for f in "${files[@]}"; do
  patterns+=("$(realpath "$f")\$")
done
run-clang-tidy -j"$(nproc)" -p build -quiet "${patterns[@]}" 2>&1 | sed 's/\x1b\[[0-9;]*m//g' >"$log" || true
# A header's finding shows once per source that includes it: count it once.
findings=$(grep -E '^/.*:[0-9]+:[0-9]+: (warning|error):' "$log" | sort -u || true)
if [ -n "$findings" ]; then
  echo "$findings"
  echo "clang-tidy: $(echo "$findings" | wc -l) findings" >&2
  exit 1
fi
if grep -qE 'error:|Error while processing' "$log"; then
  cat "$log" >&2
  exit 1
fi
echo "clang-tidy: no findings in ${#files[@]} files"
