#!/usr/bin/env bash
# The Linux and the Windows build (under Wine) on the same inputs: console
# output, standard error, exit status and every help file must be the same
# bytes. Inputs: the worked example and generated sources with CR LF, LF, a
# lone CR, Ctrl-Z, NUL, bytes above 127, long and duplicate labels.
#   compare_windows.sh LINUX_BUILD WINDOWS_BUILD
set -euo pipefail
linux=$(cd "$1" && pwd)
windows=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# How many generated sources, and the most lines each has.
sources=${QUENDRAL_COMPARE_SOURCES:-12}
most_lines=3000

# A deterministic source from `seed`: bash's RANDOM repeats for one seed.
generate() {
  local seed=$1 lines line kind n
  RANDOM=$seed
  lines=$((RANDOM % most_lines))
  for ((line = 0; line < lines; ++line)); do
    kind=$((RANDOM % 16))
    case $kind in
      0 | 1) printf '~topic%d\r\n' $((RANDOM % 40)) ;;
      2) printf '~label%d\n' $((RANDOM % 40)) ;;
      3) printf '~a_name_longer_than_nineteen_%d extra\r\n' "$RANDOM" ;;
      4) printf 'text with a lone CR\rinside\r\n' ;;
      5) printf 'LF only line %d\n' "$RANDOM" ;;
      6) printf 'bytes \351\342\202\254 \377\200 %d\r\n' "$RANDOM" ;;
      7) printf 'tab\there ~not a label\r\n' ;;
      8) printf '\r\n' ;;
      9) ((RANDOM % 8 == 0)) && printf 'nul \000 inside\r\n' || printf 'plain\r\n' ;;
      10) n=$((RANDOM % 300)); printf '%*s\r\n' "$n" x ;;
      11) ((RANDOM % 20 == 0)) && printf 'ctrl-z \032 and after\r\n' || printf 'z\r\n' ;;
      *) printf 'A line of help text, number %d.\r\n' "$line" ;;
    esac
  done
  # Some end without a line end, some with a lone CR.
  case $((RANDOM % 3)) in
    0) printf 'last line' ;;
    1) printf 'last\r' ;;
  esac
}

# Runs one command in `folder` for both builds; $1 names the case, the rest
# is the command line after the program, with "@" for the program.
failures=0
same() {
  local what=$1 a=$2 b=$3
  if ! cmp -s "$a" "$b"; then
    echo "DIFFERENT: $what"
    cmp "$a" "$b" || true
    failures=$((failures + 1))
  fi
}

run_both() {
  local name=$1 program=$2 input=$3
  shift 3
  local side status
  for side in linux windows; do
    (
      cd "$work/$side"
      if [[ $side == linux ]]; then
        printf '%s' "$input" | "$linux/$program" "$@" >"../$side.out" 2>"../$side.err"
      else
        printf '%s' "$input" | wine "$windows/$program.exe" "$@" >"../$side.out" 2>"../$side.err"
      fi
      echo $? >"../$side.status"
    ) || true
  done
  for part in out err status; do same "$name ($part)" "$work/linux.$part" "$work/windows.$part"; done
}

mkdir -p "$work/linux" "$work/windows"
cp "$here/examples/topics.txt" "$work/linux/" && cp "$here/examples/topics.txt" "$work/windows/"
for ((seed = 1; seed <= sources; ++seed)); do
  generate "$seed" >"$work/linux/gen$seed.txt"
  cp "$work/linux/gen$seed.txt" "$work/windows/"
done

names=(topics)
for ((seed = 1; seed <= sources; ++seed)); do names+=("gen$seed"); done
for name in "${names[@]}"; do
  run_both "$name: dialogue" quendral "$name.txt $name.hlp"$'\n'
  same "$name.hlp by the dialogue" "$work/linux/$name.hlp" "$work/windows/$name.hlp"
  run_both "$name: command line" quendral "" -v "$name.txt" "$name.cl"
  same "$name.cl by the command line" "$work/linux/$name.cl" "$work/windows/$name.cl"
  run_both "$name: --check" quendral "" --check "$name.txt"
  run_both "$name: to standard output" quendral "" --strict "$name.txt" -
  run_both "$name: view the index" quendral-view "" "$name.hlp"
  run_both "$name: view --check" quendral-view "" --check "$name.hlp"
  run_both "$name: view --source" quendral-view "" --source "$name.hlp"
  run_both "$name: view a block" quendral-view "" "$name.hlp" topic1
done
# Answers that are refused, then accepted; names that reach nothing.
run_both "refusals" quendral "nosuch.txt topics.txt topics.txt ./topics.txt out.hlp"$'\n'
same "out.hlp after refusals" "$work/linux/out.hlp" "$work/windows/out.hlp"
run_both "command line errors" quendral "" nosuch.txt
run_both "usage" quendral "" --bogus
run_both "help" quendral "" --help

# Names as each system spells them: a folder given with backslashes, and a
# whole path from a drive letter (Wine's Z: is /). Each side's names are put
# in the other's spelling before the bytes are compared; the help files are
# compared as they are.
mkdir -p "$work/linux/sub" "$work/windows/sub"
cp "$here/examples/topics.txt" "$work/linux/sub/" && cp "$here/examples/topics.txt" "$work/windows/sub/"
drive_path() { printf 'Z:%s' "${1//\//\\}"; }
# `run_spelt name program linux-input windows-input -- linux-args -- windows-args`,
# then pairs of names: each Windows spelling and the Linux one it stands for.
run_spelt() {
  local name=$1 program=$2 linux_input=$3 windows_input=$4
  shift 4
  local linux_args=() windows_args=() spellings=()
  shift # --
  while [[ $1 != -- ]]; do linux_args+=("$1"); shift; done
  shift
  while [[ $1 != -- ]]; do windows_args+=("$1"); shift; done
  shift
  spellings=("$@")
  (cd "$work/linux" && printf '%s' "$linux_input" |
    "$linux/$program" "${linux_args[@]}" >../linux.out 2>../linux.err
  echo $? >../linux.status) || true
  (cd "$work/windows" && printf '%s' "$windows_input" |
    wine "$windows/$program.exe" "${windows_args[@]}" >../windows.out 2>../windows.err
  echo $? >../windows.status) || true
  local part text i
  for part in out err; do
    text=$(cat "$work/windows.$part"; echo x)
    text=${text%x}
    for ((i = 0; i < ${#spellings[@]}; i += 2)); do
      text=${text//"${spellings[i]}"/"${spellings[i + 1]}"}
    done
    printf '%s' "$text" >"$work/windows.$part"
  done
  for part in out err status; do same "$name ($part)" "$work/linux.$part" "$work/windows.$part"; done
}
linux_dir="$work/linux"
windows_drive=$(drive_path "$work/windows")
run_spelt "backslashes: dialogue" quendral "sub/topics.txt sub/dialogue.hlp"$'\n' \
  'sub\topics.txt sub\dialogue.hlp'$'\n' -- -- -- \
  'sub\topics.txt' sub/topics.txt 'sub\dialogue.hlp' sub/dialogue.hlp
same "sub/dialogue.hlp" "$work/linux/sub/dialogue.hlp" "$work/windows/sub/dialogue.hlp"
run_spelt "backslashes: command line" quendral "" "" -- -v sub/topics.txt sub/cl.hlp -- \
  -v 'sub\topics.txt' 'sub\cl.hlp' -- 'sub\topics.txt' sub/topics.txt 'sub\cl.hlp' sub/cl.hlp
same "sub/cl.hlp" "$work/linux/sub/cl.hlp" "$work/windows/sub/cl.hlp"
run_spelt "drive letter: dialogue" quendral "$linux_dir/sub/topics.txt $linux_dir/sub/drive.hlp"$'\n' \
  "$windows_drive\\sub\\topics.txt $windows_drive\\sub\\drive.hlp"$'\n' -- -- -- \
  "$windows_drive\\sub\\" "$linux_dir/sub/"
same "sub/drive.hlp" "$work/linux/sub/drive.hlp" "$work/windows/sub/drive.hlp"
run_spelt "drive letter: command line" quendral "" "" -- "$linux_dir/sub/topics.txt" -- \
  "$windows_drive\\sub\\topics.txt" -- "$windows_drive\\sub\\" "$linux_dir/sub/"
same "sub/topics.hlp" "$work/linux/sub/topics.hlp" "$work/windows/sub/topics.hlp"
run_spelt "drive letter: view" quendral-view "" "" -- --check "$linux_dir/sub/drive.hlp" -- \
  --check "$windows_drive\\sub\\drive.hlp" -- "$windows_drive\\sub\\" "$linux_dir/sub/"
run_spelt "drive letter: a missing file" quendral "" "" -- "$linux_dir/sub/nosuch.txt" -- \
  "$windows_drive\\sub\\nosuch.txt" -- "$windows_drive\\sub\\" "$linux_dir/sub/"

if ((failures > 0)); then
  echo "$failures differences between the Linux and the Windows build"
  exit 1
fi
echo "Linux and Windows builds agree on ${#names[@]} sources, byte for byte"
