#!/usr/bin/env bash
# Usage: view_terminal_test.sh QUENDRAL QUENDRAL_VIEW
# Runs quendral-view on a real terminal, a tmux pane, on a help file whose
# names and text hold escape sequences that would clear the screen and set
# the window title. On the terminal they must show as escapes, the title
# must stay, and the lines around them must stand. Exits 77 (skipped) when
# tmux is missing.
set -euo pipefail
tool=$(realpath "$1")
viewer=$(realpath "$2")
pane=view
# shellcheck source=tests/tmux_pane.sh
source "$(dirname "$0")/tmux_pane.sh"

printf 'before\r\n~\033]0;PWNED\007\r\nstays\r\n\033[2Jclear\033[31m red\r\n~keys\r\nF1\r\n' \
  >"$work/topics.txt"
(cd "$work" && printf 'topics.txt topics.hlp\n' | "$tool" >/dev/null)

# The list, then the block, then a marker, each on the terminal.
printf -v run 'cd %q; printf "start\\n"; %q topics.hlp; %q topics.hlp %q; echo done; exec sleep 60' \
  "$work" "$viewer" "$viewer" $'\e]0;PWNED\a'
tmx -f /dev/null new-session -d -s view -x 120 -y 30 "$run" </dev/null
tmx set-option -t view -g set-titles off >/dev/null
shows_done() { screen | grep -q '^done$'; }
wait_until "the marker" shows_done

expect_screen \
  "start" \
  "NAME                       START  LINES" \
  '\x1b]0;PWNED\x07               5      2' \
  "keys                           8      1" \
  '\x1b]0;PWNED\x07' \
  "----------------" \
  "stays" \
  '\x1b[2Jclear\x1b[31m red' \
  "done"

title=$(tmx display-message -p -t view '#{pane_title}')
[[ $title != *PWNED* ]] || fail "the pane title became '$title'"
echo "PASS: escapes shown, screen and title kept"
