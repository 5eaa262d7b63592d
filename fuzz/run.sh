#!/usr/bin/env bash
# Usage: fuzz/run.sh FUZZER [SECONDS]
# Runs every seed in fuzz/corpus and every kept crash input in
# fuzz/regressions once, then fuzzes for SECONDS (default 60; 0 skips it).
# A crash found is written to fuzz/regressions/ and fails the run: commit it
# with the fix so that every later run replays it.
set -euo pipefail
fuzzer=$(realpath "$1")
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$here/regressions"

mapfile -t inputs < <(find "$here/corpus" "$here/regressions" -type f ! -name '.*' | sort)
if ((${#inputs[@]} > 0)); then
  "$fuzzer" "${inputs[@]}"
fi
((seconds > 0)) || exit 0

# New inputs go to a scratch corpus; the seeds in the tree stay as they are.
scratch=$(mktemp -d)
started=$(mktemp)
trap 'rm -rf "$scratch" "$started"' EXIT
status=0
"$fuzzer" -max_total_time="$seconds" -timeout=10 -max_len=4100 -print_final_stats=1 \
  -dict="$here/help_source.dict" -artifact_prefix="$here/regressions/" \
  "$scratch" "$here/corpus" "$here/regressions" || status=$?
if ((status != 0)); then
  # CI's clone is thrown away: the log must carry the input.
  for kept in $(find "$here/regressions" -type f -newer "$started"); do
    echo "kept $kept, bytes in hex:"
    od -An -v -tx1 "$kept"
  done
fi
exit "$status"
