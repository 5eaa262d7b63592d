#!/usr/bin/env bash
# Usage: completion_test.sh SOURCE_DIR QUENDRAL QUENDRAL_VIEW
# The bash completion as bash runs it: after sourcing, both programs have
# their functions; options complete from a dash, block names of the help file
# on the line through quendral-view --list-names, files elsewhere. The zsh
# and fish files are checked for syntax where those shells are installed.
set -euo pipefail
source_dir=$1
tool=$(realpath "$2")
viewer=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $1"
  exit 1
}

# shellcheck source=completion/quendral.bash
source "$source_dir/completion/quendral.bash"
[[ $(complete -p quendral-view) == "complete -o filenames -F _quendral_view quendral-view" ]] ||
  fail "quendral-view: $(complete -p quendral-view)"
[[ $(complete -p quendral) == "complete -o filenames -F _quendral quendral" ]] ||
  fail "quendral: $(complete -p quendral)"

printf '~keys\r\n~keyboard\r\n~intro\r\n~keys\r\n' >"$work/topics.txt"
(cd "$work" && "$tool" topics.txt topics.hlp 2>/dev/null)
cd "$work"
mkdir bin
ln -s "$viewer" bin/quendral-view
PATH="$work/bin:$PATH"

# Completes the line as bash would: words split at blanks, the cursor at its end.
completes() {
  local line=$1 function=$2
  read -ra COMP_WORDS <<<"$line"
  [[ $line == *' ' ]] && COMP_WORDS+=('')
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  "$function"
  printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd ' '
}
check() {
  local got
  got=$(completes "$1" "$2")
  [[ $got == "$3" ]] || fail "'$1' completes to '$got', expected '$3'"
}
check "quendral-view topics.hlp key" _quendral_view "keyboard keys"
check "quendral-view topics.hlp " _quendral_view "intro keyboard keys"
check "quendral-view --no-pager topics.hlp i" _quendral_view "intro"
check "quendral-view --html topics.hlp i" _quendral_view ""
check "quendral-view --search key topics.hlp " _quendral_view "intro keyboard keys"
check "quendral-view --list" _quendral_view "--list-names"
check "quendral-view topics.h" _quendral_view "topics.hlp"
check "quendral-view nosuch.hlp k" _quendral_view ""
check "quendral --st" _quendral "--strict"
check "quendral --ver" _quendral "--verbose --version"
check "quendral topics.t" _quendral "topics.txt"

if command -v zsh >/dev/null; then zsh -n "$source_dir/completion/_quendral" || fail "zsh syntax"; fi
if command -v fish >/dev/null; then
  for file in "$source_dir"/completion/*.fish; do fish -n "$file" || fail "fish syntax: $file"; done
fi
echo "PASS: bash completion"
