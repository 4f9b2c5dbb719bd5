#!/usr/bin/env bash
# A whole run in a real terminal: the skip question answered with "n", the
# introduction, the import and the analysis up to the report screen; then a
# second run that skips the import and works on the tables of the first.
set -u
command -v tmux >/dev/null || exit 77
: "${WOSDB:?}" "${WOSGEN:?}"

work=$(mktemp -d)
sock="wosdb-full-$$-1"
cleanup() { tmux -L "$sock" kill-server 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- screen:"; screen; exit 1; }
screen() { tmux -L "$sock" capture-pane -p -t run 2>/dev/null; }
row() { screen | sed -n "$(( $1 + 1 ))p"; }
# Waits (at most $2 seconds) until the screen shows the text $1.
wait_for() {
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  return 1
}
# Starts wosdb in a new tmux server of its own (a fresh socket per run, so
# that the server of the previous run cannot be met shutting down).
start() {
  tmux -L "$sock" kill-server 2>/dev/null
  sock="wosdb-full-$$-$1"
  tmux -L "$sock" new-session -d -s run -x 80 -y 25 -c "$work" \
    "sh -c '\"$WOSDB\"; echo \"exit=\$?\" > status; sleep 30'"
}
finished() {
  local i
  for ((i = 0; i < 300; i++)); do
    [ -s "$work/status" ] && return 0
    sleep 0.1
  done
  return 1
}

"$WOSGEN" --records 120 --institutions 15 --seed 11 --out "$work/data.txt" || fail "wosgen"

# First run: the import and the analysis.
start 1
wait_for "Do you wish to skip the database management? (Y/N)" 10 || fail "no skip question"
[ "$(row 16 | cut -c54)" = "N" ] || fail "the answer field is not at row 16, column 53"
tmux -L "$sock" send-keys -t run n
wait_for "Any key >" 10 || fail "no introduction"
row 2 | grep -qF "The data are from ISI's Web-of-Science" || fail "introduction not on row 2"
tmux -L "$sock" send-keys -t run Space
wait_for "The mean of the cosine of the lower triangle is  :" 120 || fail "no report"
row 10 | grep -qE '^     The mean of the cosine of the lower triangle is  :  [0-9.]+' || fail "report row 10"
row 11 | grep -qE '^     but when the zeros are not included \(cosine > 0\) :  [0-9.]+' || fail "report row 11"
row 13 | grep -qE "^     Pearson's r = 0 for  -?[0-9.]+ < cosine < -?[0-9.]+" || fail "report row 13"
row 14 | grep -qF "     (Vrant & Kravenhusen, JASIST, 2009.)" || fail "report row 14"
first_report=$(row 10)
tmux -L "$sock" send-keys -t run Space
finished || fail "the first run did not end"
grep -q "exit=0" "$work/status" || fail "first run status $(cat "$work/status")"
for f in core.dbf core.dbt au.dbf cs.dbf cr.dbf wc10.dbf matrix.dbf coocc.dat cosine.dat labels.sps matrix.txt; do
  [ -s "$work/$f" ] || fail "missing $f after the first run"
done
ls "$work" | grep -qiE '\.ntx$|^temp.*\.dbf$' && fail "scratch files left after a complete run"

# Second run: skip the import.
rm -f "$work/status" "$work/coocc.dat"
start 2
wait_for "Do you wish to skip the database management? (Y/N)" 10 || fail "no skip question (2)"
tmux -L "$sock" send-keys -t run y
wait_for "The mean of the cosine of the lower triangle is  :" 60 || fail "no report (2)"
[ "$(row 10)" = "$first_report" ] || fail "the skipped run reports otherwise: $(row 10)"
tmux -L "$sock" send-keys -t run Space
finished || fail "the second run did not end"
grep -q "exit=0" "$work/status" || fail "second run status"
[ -s "$work/coocc.dat" ] || fail "coocc.dat not written by the skipped run"
echo "1 passed, 0 failed"
