#!/usr/bin/env bash
# quendral.exe on a console under Wine, in tmux: names typed with characters
# beyond ASCII and any one code page reach the file system whole (read by
# ReadConsoleW), and the dialogue shows them back (WriteConsoleW).
#   windows_console_test.sh QUENDRAL_EXE
# Exit 77 (skipped) without tmux or wine.
set -euo pipefail
program=$1
command -v tmux >/dev/null && command -v wine >/dev/null || {
  echo "tmux or wine missing: skipped"
  exit 77
}
work=$(mktemp -d)
session=quendral-windows-console-$$
trap 'tmux kill-session -t "$session" 2>/dev/null || true; rm -rf "$work"' EXIT
source_name='café€ж.txt'
help_name='ж€.hlp'
printf '~intro\r\nHello.\r\n~keys\r\nF1 help.\r\n' >"$work/$source_name"
# The tmux server gets a UTF-8 locale, so that it passes the keys on whole.
LANG=C.UTF-8 tmux -f /dev/null new-session -d -s "$session" -x 100 -y 40 \
  "cd '$work' && wine '$program'; echo \"EXIT=\$?\"; wine '$program' '$source_name' CON;
   echo \"CON-EXIT=\$?\"; sleep 30"
wait_for() {
  local text=$1 tries
  # Tenths of a second to wait for the console to show `text`.
  for ((tries = 0; tries < 300; ++tries)); do
    tmux capture-pane -p -t "$session" | grep -qF -- "$text" && return 0
    sleep 0.1
  done
  echo "never shown: $text"
  tmux capture-pane -p -t "$session"
  exit 1
}
wait_for "What is the complete input file path and name?"
tmux send-keys -t "$session" -l "$source_name"
tmux send-keys -t "$session" Enter
wait_for "What output file name do you want?"
tmux send-keys -t "$session" -l "$help_name"
tmux send-keys -t "$session" Enter
wait_for "EXIT="
screen=$(tmux capture-pane -p -t "$session")
grep -qF "EXIT=0" <<<"$screen" || {
  echo "$screen"
  exit 1
}
# The names as typed, shown back on the console and given to the system.
grep -qF "name? $source_name" <<<"$screen" && grep -qF "want? $help_name" <<<"$screen" || {
  echo "names not shown as typed:"
  echo "$screen"
  exit 1
}
[[ -f "$work/$help_name" ]] || {
  echo "no file named $help_name:"
  ls "$work"
  exit 1
}
# The help file ends with the source's text.
tail -c 33 "$work/$help_name" | cmp - <(printf '~intro\r\nHello.\r\n~keys\r\nF1 help.\r\n')
# CON as help file: the console takes writing alone, and the help file is
# written to it in place.
wait_for "CON-EXIT="
screen=$(tmux capture-pane -p -t "$session")
grep -qF "CON-EXIT=0" <<<"$screen" && grep -qF "F1 help." <<<"$screen" || {
  echo "CON as help file failed:"
  echo "$screen"
  exit 1
}
echo "typed names beyond ASCII reached the file system whole; CON took the help file"
