#!/usr/bin/env bash
# Usage: terminal_test.sh QUENDRAL
# Runs the tool on a real terminal, a tmux pane, and types a session with one
# missing input file and one refused output name, each answer after its prompt
# has appeared. The terminal echoes what is typed, so the screen shows whether
# each prompt was out before the tool waited and whether the echoed line ends
# and the messages' leading line feeds leave exactly the empty lines a user
# expects. Exits 77 (skipped) when tmux is missing.
set -euo pipefail
tool=$(realpath "$1")
pane=quendral
# shellcheck source=tests/tmux_pane.sh
source "$(dirname "$0")/tmux_pane.sh"

# The screen a user sees, from the last line of the format description to the
# end of the run.
expected=(
  "label.  The end of file delimits the last block of the input file."
  ""
  ""
  "What is the complete input file path and name? MISSING.TXT"
  ""
  "File [ MISSING.TXT ] not found."
  "What is the complete input file path and name? TOPICS.TXT"
  ""
  "What output file name do you want? TOPICS.TXT"
  ""
  "Input and output can't be same name"
  "What output file name do you want? TOPICS.OUT"
  ""
  "Rewinding input file.."
  "Counting Labels.."
  "Total help labels = 2"
  "Rewinding input file.."
  "Writing output file header info..."
  "Rewinding input file.."
  "Writing output file help text..."
  "Closing Files.."
  "Finished."
  ""
)
input_prompt="What is the complete input file path and name? "
output_prompt="What output file name do you want? "

# True when `prompt` stands on the screen `times` times and the cursor waits
# right behind the last of them.
prompt_waiting() {
  local prompt=$1 times=$2 shown x y line
  shown=$(screen | grep -c -F -- "${prompt% }") || true
  ((shown == times)) || return 1
  read -r x y < <(tmx display-message -p -t quendral '#{cursor_x} #{cursor_y}')
  line=$(tmx capture-pane -p -t quendral -S "$y" -E "$y")
  [[ $line == "${prompt% }" ]] && ((x == ${#prompt}))
}

answer() {
  wait_until "prompt '$1' number $2" prompt_waiting "$1" "$2"
  tmx send-keys -t quendral -l "$3"
  tmx send-keys -t quendral Enter
}

printf 'Intro line\r\n~first\r\nLine one\r\nLine two\r\n~second\r\nOnly line\r\n' \
  >"$work/TOPICS.TXT"
# The shell around the tool keeps the pane, its screen and its cursor as the
# tool left them, and tells the tool's exit status through a file.
printf -v run '%q; echo $? >%q; exec sleep 60' "$tool" "$work/status"
tmx -f /dev/null new-session -d -s quendral -x 100 -y 50 -c "$work" "$run" </dev/null

answer "$input_prompt" 1 MISSING.TXT
answer "$input_prompt" 2 TOPICS.TXT
answer "$output_prompt" 1 TOPICS.TXT
answer "$output_prompt" 2 TOPICS.OUT
wait_until "the end of the run" test -s "$work/status"

[[ $(<"$work/status") == 0 ]] || fail "exit status $(<"$work/status")"
mapfile -t shown < <(screen)
first=-1
for i in "${!shown[@]}"; do
  if [[ ${shown[i]} == "${expected[0]}" ]]; then
    first=$i
    break
  fi
done
((first >= 0)) || fail "the format description is not on the screen"
for i in "${!expected[@]}"; do
  [[ ${shown[first + i]-} == "${expected[i]}" ]] ||
    fail "screen line $((i + 1)) is '${shown[first + i]-}', expected '${expected[i]}'"
done
read -r x y < <(tmx display-message -p -t quendral '#{cursor_x} #{cursor_y}')
((x == 0 && y == first + ${#expected[@]})) ||
  fail "cursor at column $x row $y, expected column 0 row $((first + ${#expected[@]}))"
[[ -s "$work/TOPICS.OUT" ]] || fail "no help file written"
echo "PASS: the screen shows the ${#expected[@]} lines of the session"
