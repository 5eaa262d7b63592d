# Sourced by the tests that run a program on a real terminal: a tmux server of
# their own in a scratch folder ($work), removed on exit; `screen` and `fail`
# show the pane named by $pane, and `wait_until` polls within
# $timeout_seconds. Exits 77 (skipped) when tmux is missing.
command -v tmux >/dev/null || {
  echo "tmux is not installed"
  exit 77
}
timeout_seconds=${timeout_seconds:-30}

work=$(mktemp -d)
socket="$work/tmux.socket"
unset TMUX
tmx() { tmux -S "$socket" "$@"; }
cleanup() {
  tmx kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

screen() { tmx capture-pane -p -t "$pane"; }

fail() {
  echo "FAIL: $1"
  echo "--- screen ---"
  screen || true
  exit 1
}

# Polls until the command succeeds; a slow (sanitized) build only waits longer.
wait_until() {
  local what=$1
  shift
  local deadline=$((SECONDS + timeout_seconds))
  until "$@"; do
    ((SECONDS < deadline)) || fail "timed out waiting for $what"
    sleep 0.05
  done
}

# Fails unless the pane's first lines are the arguments, one a line.
expect_screen() {
  local shown expected=("$@") i
  mapfile -t shown < <(screen)
  for i in "${!expected[@]}"; do
    [[ ${shown[i]-} == "${expected[i]}" ]] ||
      fail "screen line $((i + 1)) is '${shown[i]-}', expected '${expected[i]}'"
  done
}
