#!/usr/bin/env bash
# Usage: view_pager_test.sh QUENDRAL QUENDRAL_VIEW
# quendral-view on a real terminal, a tmux pane of 40 columns and 12 rows: a
# listing longer than the screen goes through the pager (less, waiting for
# q), with PAGER=cat or --no-pager or into a pipe it does not, what fits on
# the screen never does, and a shown block has its title and its long line
# wrapped between words at the pane's width. Exits 77 (skipped) when tmux or
# less is missing.
set -euo pipefail
tool=$(realpath "$1")
viewer=$(realpath "$2")
pane=pager
# shellcheck source=tests/tmux_pane.sh
source "$(dirname "$0")/tmux_pane.sh"
command -v less >/dev/null || {
  echo "less is not installed"
  exit 77
}

{
  for i in $(seq -w 1 30); do printf '~topic%s\r\nText %s.\r\n' "$i" "$i"; done
  printf '~long\r\nThe words of this line are many more than a line of forty columns holds\r\n'
} >"$work/topics.txt"
(cd "$work" && "$tool" topics.txt topics.hlp)

# Runs a command line in a fresh window of the pane's size; its shell ends
# with a marker line and stays.
session=0
start() {
  session=$((session + 1))
  pane=run$session
  printf -v run 'cd %q; export PATH=%q; unset QUENDRAL_PAGER PAGER LESS; %s; echo "done $?"; exec sleep 60' \
    "$work" "$PATH" "$1"
  tmx -f /dev/null new-session -d -s "$pane" -x 40 -y 12 "$run" </dev/null
}
shows() { screen | grep -q -- "$1"; }
done_shown() { screen | grep -q '^done 0$'; }

# Into less: the first screen, less's prompt, and no marker until q.
start "$(printf '%q topics.hlp' "$viewer")"
wait_until "less's first screen" shows '^topic01 '
sleep 0.3
! done_shown || fail "the listing went past the pager"
shows '^NAME ' || fail "no header over the listing"
tmx send-keys -t "$pane" q
wait_until "the end after q" done_shown

# PAGER names the pager; an explicit one too.
start "$(printf 'PAGER=less %q topics.hlp' "$viewer")"
wait_until "less's first screen" shows '^topic01 '
sleep 0.3
! done_shown || fail "PAGER=less did not page"
tmx send-keys -t "$pane" q
wait_until "the end after q" done_shown

# PAGER=cat, --no-pager, a pipe: straight on, the last lines above the marker.
for line in "PAGER=cat %q topics.hlp" "%q --no-pager topics.hlp" \
  "QUENDRAL_PAGER= PAGER=less %q topics.hlp" "%q topics.hlp | cat"; do
  # shellcheck disable=SC2059
  start "$(printf "$line" "$viewer")"
  wait_until "the marker after '$line'" done_shown
  shows '^long  ' || fail "'$line' does not end with the last block"
done
# The header only where a person reads.
! shows '^NAME ' || fail "a pipe gets the listing's header"

# What fits on the screen is never paged; the title and the wrapped line.
start "$(printf 'PAGER=false %q topics.hlp long' "$viewer")"
wait_until "the marker" done_shown
expect_screen \
  "long" \
  "----" \
  "The words of this line are many more" \
  "than a line of forty columns holds" \
  "done 0"

echo "PASS: paged, not paged, wrapped"
