#!/usr/bin/env bash
# Two wosdb runs in one directory on real terminals: while the first waits
# at its final report it still holds the folder, so a second run started
# there stops at once, before its first question, with the message that
# another run is using the folder and exit status 4; the first then ends
# as usual.
set -u
command -v tmux >/dev/null || exit 77
: "${WOSDB:?}" "${WOSGEN:?}"

work=$(mktemp -d)
sock="wosdb-two-$$"
cleanup() { tmux -L "$sock" kill-server 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
screen() { tmux -L "$sock" capture-pane -p -t "$1" 2>/dev/null; }
fail() { echo "FAIL: $*"; for w in first second; do echo "--- $w:"; screen "$w"; done; exit 1; }
wait_for() {  # window text seconds
  local i
  for ((i = 0; i < $3 * 10; i++)); do
    screen "$1" | grep -qF -- "$2" && return 0
    sleep 0.1
  done
  return 1
}
open_window() {  # name
  tmux -L "$sock" new-session -d -s "$1" -x 80 -y 25 -c "$work" \
    "sh -c '\"$WOSDB\"; echo \"exit=\$?\"; sleep 30'"
}

"$WOSGEN" --records 60 --institutions 8 --seed 2 --out "$work/data.txt" || fail "wosgen"

open_window first
wait_for first "Do you wish to skip the database management?" 10 || fail "first: no question"
tmux -L "$sock" send-keys -t first n
wait_for first "Any key >" 10 || fail "first: no introduction"
tmux -L "$sock" send-keys -t first Space
wait_for first "The mean of the cosine of the lower triangle is" 120 || fail "first: no report"

open_window second
wait_for second "exit=4" 10 || fail "second: did not stop with status 4"
screen second | grep -qF "wosdb: another run is using this folder" || fail "second: no message"
screen second | grep -qF "Do you wish to skip" && fail "second: asked its question"

tmux -L "$sock" send-keys -t first Space
wait_for first "exit=0" 20 || fail "first: did not end with status 0"
echo "1 passed, 0 failed"
