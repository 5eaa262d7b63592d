#!/usr/bin/env bash
# Usage: fuzz/run.sh FUZZER [SECONDS]
# Runs every seed in fuzz/corpus and every kept crash input in
# fuzz/regressions once, then fuzzes for SECONDS (default 60; 0 skips it).
# A crash found is written to fuzz/regressions/ and fails the run: commit it
# with the fix so that every later run replays it. help_reader_fuzzer, which
# reads help files rather than help sources, has its own folders,
# fuzz/reader_corpus and fuzz/reader_regressions, and its own dictionary.
set -euo pipefail
fuzzer=$(realpath "$1")
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
corpus=$here/corpus
regressions=$here/regressions
dict=$here/help_source.dict
# Help files of the largest kind run to megabytes; the reader must stay
# within a bound of memory set by the format whatever the input.
limits=(-max_len=4100)
if [[ $(basename "$fuzzer") == help_reader_fuzzer ]]; then
  corpus=$here/reader_corpus
  regressions=$here/reader_regressions
  dict=$here/help_file.dict
  limits=(-max_len=65536 -rss_limit_mb=512 -malloc_limit_mb=64)
fi
mkdir -p "$regressions"

mapfile -t inputs < <(find "$corpus" "$regressions" -type f ! -name '.*' | sort)
if ((${#inputs[@]} > 0)); then
  "$fuzzer" "${inputs[@]}"
fi
((seconds > 0)) || exit 0

# New inputs go to a scratch corpus; the seeds in the tree stay as they are.
scratch=$(mktemp -d)
started=$(mktemp)
trap 'rm -rf "$scratch" "$started"' EXIT
status=0
"$fuzzer" -max_total_time="$seconds" -timeout=10 "${limits[@]}" -print_final_stats=1 \
  -dict="$dict" -artifact_prefix="$regressions/" \
  "$scratch" "$corpus" "$regressions" || status=$?
if ((status != 0)); then
  # CI's clone is thrown away: the log must carry the input.
  for kept in $(find "$regressions" -type f -newer "$started"); do
    echo "kept $kept, bytes in hex:"
    od -An -v -tx1 "$kept"
  done
fi
exit "$status"
