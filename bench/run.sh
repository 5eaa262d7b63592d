#!/usr/bin/env bash
# Times a full run of quendral against `cat SOURCE > OUT` and against a plain
# stdio build of the same help file, on generated help sources in the page
# cache. Runs alternate, and every figure is a median.
#
#   bench/run.sh [--quick] [--runs N] [--size MIB] [--data DIR]
#
# --quick: a few MiB only (the CI smoke run). --size: the large plain and
# LF-only sources, 1024 MiB by default; the CR-heavy source is a quarter of it.
# --data: where sources and outputs go (default build-bench/data; a tmpfs
# such as /dev/shm keeps disk writeback out of the figures).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=5
big=1024
quick=0
data_parent=
while [[ $# -gt 0 ]]; do
  case "$1" in
    --quick) quick=1 ;;
    --runs) runs="$2"; shift ;;
    --size) big="$2"; shift ;;
    --data) data_parent="$2"; shift ;;
    *) echo "usage: bench/run.sh [--quick] [--runs N] [--size MIB] [--data DIR]" >&2; exit 2 ;;
  esac
  shift
done
if ((quick)); then
  runs=3
  big=4
fi
variant=$((big >= 4 ? big / 4 : 1))

# Peak memory comes from GNU time; the shell's own time keyword cannot tell it.
if [[ ! -x /usr/bin/time ]]; then
  echo "bench: /usr/bin/time (GNU time) is missing; on Debian: apt-get install time" >&2
  exit 1
fi

build=build-bench
# As the release presets link it: libstdc++ in, so that the start is theirs.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_BENCHMARKS=ON -DQUENDRAL_STATIC=runtime \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j 2 >/dev/null
tool=$PWD/$build/quendral
reference=$PWD/$build/bench/quendral_stdio_reference
generate=$PWD/$build/bench/quendral_bench_generate

# Generated data is never committed: it lives in the (ignored) build folder
# and is removed after each case.
data=${data_parent:-$PWD/$build}/quendral-bench-data
rm -rf "$data"
mkdir -p "$data"
trap 'rm -rf "$data"' EXIT

# A source, the help file and a copy by cat must fit at once.
need_mib=$((4 * big + 256))
avail_mib=$(df -Pm "$data" | awk 'NR == 2 { print $4 }')
if ((avail_mib < need_mib)); then
  echo "bench: $need_mib MiB of disk needed in $data, $avail_mib MiB free" >&2
  exit 1
fi

# Runs one command, output file removed first; appends its wall time in ms,
# its processor time (user and system) in ms and its peak resident memory in
# KiB to the named arrays. Processor time is the steadier figure when other
# work shares the machine.
timed() {
  local -n times=$1 cpus=$2 peaks=$3
  local out=$4
  shift 4
  rm -f "$out"
  local started=$EPOCHREALTIME
  "$@"
  local ended=$EPOCHREALTIME
  times+=("$(awk -v a="$started" -v b="$ended" 'BEGIN { printf "%.1f", (b - a) * 1000 }')")
  read -r peak user system < <(tail -n 1 "$data/usage")
  cpus+=("$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.0f", (u + s) * 1000 }')")
  peaks+=("$peak")
}

usage() { /usr/bin/time -f '%M %U %S' -o "$data/usage" "$@"; }
run_cat() { usage cat "$1" >"$2"; }
run_tool() { printf '%s %s\n' "$1" "$2" | usage "$tool" >/dev/null; }
# The command line looks for what it reports to the author; the dialogue not.
run_command_line() { usage "$tool" "$1" "$2" 2>/dev/null; }
run_reference() { printf '%s %s\n' "$1" "$2" | usage "$reference" >/dev/null; }

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
largest() { printf '%s\n' "$@" | sort -g | tail -n 1; }

# Labelled sources have a size of their own.
du_mib() { if [[ $2 == labelled ]]; then echo 1.7; else echo "$1"; fi; }

printf '%-9s %5s | %8s %8s %8s %8s %6s | %8s %6s | %6s %6s %6s %8s | %8s %8s\n' case MiB \
  cat_ms tool_ms stdio_ms tool/cat st/tool cli_ms cli/tl cat_cpu tl_cpu st_cpu tool/cat \
  tool_KiB stdio_KiB

bench_case() {
  local name=$1 kind=$2 mib=$3
  local source=$data/$name.txt
  "$generate" "$kind" "$source" "$mib"
  cat "$source" >/dev/null  # into the page cache

  # The yardstick is only fair if it builds the same help file.
  run_tool "$source" "$data/tool.out"
  run_reference "$source" "$data/reference.out"
  if ! cmp -s "$data/tool.out" "$data/reference.out"; then
    echo "bench: quendral and the stdio reference disagree on $name" >&2
    exit 1
  fi

  local cat_ms=() cat_cpu=() cat_kib=() tool_ms=() tool_cpu=() tool_kib=()
  local ref_ms=() ref_cpu=() ref_kib=() cli_ms=() cli_cpu=() cli_kib=()
  for ((i = 0; i < runs; i++)); do
    timed cat_ms cat_cpu cat_kib "$data/cat.out" run_cat "$source" "$data/cat.out"
    timed tool_ms tool_cpu tool_kib "$data/tool.out" run_tool "$source" "$data/tool.out"
    timed cli_ms cli_cpu cli_kib "$data/cli.out" run_command_line "$source" "$data/cli.out"
    timed ref_ms ref_cpu ref_kib "$data/reference.out" \
      run_reference "$source" "$data/reference.out"
  done
  rm -f "$source" "$data"/*.out

  local c t r l cc tc rc
  c=$(median "${cat_ms[@]}")
  t=$(median "${tool_ms[@]}")
  l=$(median "${cli_ms[@]}")
  r=$(median "${ref_ms[@]}")
  cc=$(median "${cat_cpu[@]}")
  tc=$(median "${tool_cpu[@]}")
  rc=$(median "${ref_cpu[@]}")
  printf '%-9s %5s | %8s %8s %8s %8.2f %6.1f | %8s %6.2f | %6s %6s %6s %8s | %8s %8s\n' \
    "$name" "$(du_mib "$mib" "$kind")" "$c" "$t" "$r" "$(ratio "$t" "$c")" \
    "$(ratio "$r" "$t")" "$l" "$(ratio "$l" "$t")" "$cc" "$tc" "$rc" "$(ratio "$tc" "$cc")" \
    "$(largest "${tool_kib[@]}")" "$(largest "${ref_kib[@]}")"
}

# A ratio, or "-" when the divisor is 0 (processor times are in 10 ms steps).
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

bench_case plain-1 plain 1
bench_case labelled labelled 0
bench_case lf lf "$big"
bench_case cr cr "$variant"
bench_case plain-big plain "$big"
echo "Medians of $runs runs. _ms: wall time; _cpu: user + system time in ms;" \
  "tool/cat: quendral's over cat's; st/tool: the stdio reference's over quendral's;" \
  "cli: the command line, which also looks for what to tell the author, over the dialogue;" \
  "KiB: peak resident memory."

# Instructions per byte of source, counted by callgrind: steady where wall
# time is not (a shared machine, a VM without hardware counters), so that a
# regression shows without noise. The dialogue's build, a 32 MiB source per
# case (the labelled source has its own size).
if command -v valgrind >/dev/null; then
  counted_mib=$((quick ? 4 : 32))
  printf '\n%-9s %9s %14s %9s\n' case bytes instructions per_byte
  for kind in plain lf cr labelled; do
    source=$data/counted.txt
    "$generate" "$kind" "$source" "$counted_mib"
    printf '%s %s\n' "$source" "$data/counted.hlp" |
      valgrind --tool=callgrind --callgrind-out-file="$data/callgrind.out" "$tool" \
        >/dev/null 2>&1
    bytes=$(stat -c %s "$source")
    instructions=$(awk '/^(summary|totals):/ { print $2; exit }' "$data/callgrind.out")
    printf '%-9s %9s %14s %9s\n' "$kind" "$bytes" "$instructions" \
      "$(ratio "$instructions" "$bytes")"
    rm -f "$source" "$data/counted.hlp" "$data/callgrind.out"
  done
else
  echo "bench: valgrind missing: no instruction counts"
fi

# quendral-view on the largest legal help file: 16383 records of 77-byte
# names, empty blocks but the last, of 32767 lines. Each lookup, hit or miss,
# is a whole process: open, find, and the block or the close names.
viewer=$PWD/$build/quendral-view
awk 'BEGIN {
  srand(1)
  for (i = 0; i < 16383; i++) {
    name = sprintf("%05d", i)
    while (length(name) < 77) name = name substr("abcdefghijklmnopqrstuvwxyz", int(rand() * 26) + 1, 1)
    printf "~%s\r\n", name
  }
  for (i = 0; i < 32767; i++) {
    line = "Line " i " of the longest block "
    while (length(line) < 78) line = line "."
    printf "%s\r\n", line
  }
}' >"$data/largest.txt"
printf '%s %s\n' "$data/largest.txt" "$data/largest.hlp" | "$tool" >/dev/null
last=$(grep -a '^~16382' "$data/largest.txt" | tr -d '\r~')
near=${last%?}z
[[ $near != "$last" ]] || near=${last%?}y
printf '\n%-12s | %8s %8s %8s\n' lookup wall_ms cpu_ms peak_KiB
view_case() {
  local name=$1
  shift
  local wall=() cpu=() peak=()
  for ((i = 0; i < runs; i++)); do
    timed wall cpu peak "$data/view.out" usage "$viewer" "$data/largest.hlp" "$@" >/dev/null 2>&1 || true
  done
  printf '%-12s | %8s %8s %8s\n' "$name" "$(median "${wall[@]}")" "$(median "${cpu[@]}")" \
    "$(largest "${peak[@]}")"
}
view_case list
view_case hit_first "$(head -n 1 "$data/largest.txt" | tr -d '\r~')"
view_case hit_longest "$last"
view_case miss_far zzzz
view_case miss_near "$near"
echo "quendral-view on a help file of 16383 records; medians of $runs runs; cpu_ms:" \
  "user + system time, in the 10 ms steps the kernel counts."

