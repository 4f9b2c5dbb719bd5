#!/usr/bin/env bash
# A real terminal (tmux) through a long run: the progress of a long stage on
# the last row, the key-wait hint and the added lines at the report; Ctrl+C
# in the import and in the analysis, and SIGTERM from outside, each ending
# the run within a second with readable tables and the terminal restored; a
# 60 x 20 window asked to grow, and the report readable after a resize to
# 80 x 25; a skipped import without earlier tables ending after one box.
set -u
command -v tmux >/dev/null || exit 77
: "${WOSDB:?}" "${WOSGEN:?}"
python=/usr/bin/python3
[ -x "$python" ] && "$python" -c "import dbfread" 2>/dev/null || { echo "skipped: no dbfread"; exit 77; }

work=$(mktemp -d)
runs=0
sock="wosdb-stops-$$-0"
cleanup() {
  local i
  for ((i = 1; i <= runs; i++)); do tmux -L "wosdb-stops-$$-$i" kill-server 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
screen() { tmux -L "$sock" capture-pane -p -t run 2>/dev/null; }
history() { tmux -L "$sock" capture-pane -p -S -200 -t run 2>/dev/null; }
fail() { echo "FAIL: $*"; echo "--- screen:"; screen; exit 1; }
row() { screen | sed -n "$(($1 + 1))p"; }
keys() { tmux -L "$sock" send-keys -t run "$@"; }
# Waits (at most $2 seconds) until the screen shows the text $1 (grep -E).
wait_for() {
  local i
  for ((i = 0; i < $2 * 20; i++)); do
    screen | grep -qE -- "$1" && return 0
    sleep 0.05
  done
  return 1
}
# Waits (at most $3 seconds) until screen row $1 matches $2 (grep -E).
wait_row() {
  local i
  for ((i = 0; i < $3 * 20; i++)); do
    row "$1" | grep -qE -- "$2" && return 0
    sleep 0.05
  done
  return 1
}
# Starts the program in directory $1 in a window of $2 columns and $3 rows.
# bash, not sh: a shell that waits for the program must outlive its Ctrl+C.
# On one thread: the checks need stages that last well beyond the second
# after which a stage shows its progress, and with threads to spare the
# stages of a download this size may not.
start() {
  runs=$((runs + 1))
  sock="wosdb-stops-$$-$runs"
  tmux -L "$sock" new-session -d -s run -x "$2" -y "$3" -c "$1" \
    "bash -c '\"$WOSDB\" --threads 1; echo \"exit=\$?\"; stty -a; sleep 3600'"
}
program_pid() {
  local shell
  shell=$(tmux -L "$sock" list-panes -t run -F '#{pane_pid}')
  pgrep -P "$shell" | head -n 1
}
# The program ended (within $2 seconds) with status $1 and left the
# terminal in its normal mode.
ended_with() {
  wait_for "exit=" "$2" || fail "the program did not end within $2 s"
  screen | grep -qF "exit=$1" || fail "exit status is not $1"
  wait_for "speed" 5 || fail "no stty output"
  local mode flag
  mode=$(screen | tr -s ' \n;' '\n\n\n')
  for flag in icanon echo isig icrnl -noflsh; do
    grep -qx -- "$flag" <<<"$mode" || fail "terminal mode not restored: $flag"
  done
}
# Every table in $1 holds as many whole records as its header counts: the
# file's length agrees with the header, and the records of the tables up to
# 20 MB are all read (reading the largest ones record by record would take
# minutes on a slow machine, and tells no more than their length).
tables_readable() {
  "$python" - "$1" <<'EOF' || fail "a table is not readable"
import os, sys
from dbfread import DBF
folder = sys.argv[1]
names = [n for n in os.listdir(folder) if n.endswith(".dbf")]
assert names, "no tables"
for name in names:
    path = os.path.join(folder, name)
    table = DBF(path, encoding="latin-1", char_decode_errors="replace")
    header = table.header
    size = os.path.getsize(path)
    whole = header.headerlen + header.numrecords * header.recordlen
    assert size in (whole, whole + 1), (name, size, whole)
    if size <= 20 * 1024 * 1024:
        records = sum(1 for _ in table)
        assert records == len(table), (name, records, len(table))
EOF
}
# Ctrl+C (or the signal $2) ends the run in $1 within a second: status $3.
# The time runs from the key or signal to the end of the process (watched by
# its pid, not through the screen); a sanitized build gets WOS_SLOWDOWN times
# the second for its slower closing work.
stop_within_a_second() {
  local t0 t1 pid i bound=$((1000 * ${WOS_SLOWDOWN:-1}))
  pid=$(program_pid)
  [ -n "$pid" ] || fail "no program running to stop"
  t0=$(date +%s%N)
  if [ "$2" = C-c ]; then keys C-c; else kill "-$2" "$pid"; fi
  for ((i = 0; i < 400; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  t1=$(date +%s%N)
  wait_for "exit=" 2 || fail "no end after $2"
  echo "$2 in $1: ended after $(((t1 - t0) / 1000000)) ms"
  [ $(((t1 - t0) / 1000000)) -le "$bound" ] || fail "$2 took $(((t1 - t0) / 1000000)) ms"
  ended_with "$3" 5
  # Kept before the slow table check: the window must not be gone by then.
  stop_report=$(history)
  grep -qF "Cancelled at: " <<<"$stop_report" || fail "no cancel report"
  tables_readable "$1"
}

progress='^[A-Z][^:]*: [0-9]+ of [0-9]+ [a-z]+ \([0-9]+%\)'
# The stops in the import wait for a stage that has tables to check: the first
# stage, rewriting the download, may show its progress before any table exists
# (and on a fast machine the line stage may end before it shows any).
tables_progress='^(Reading the lines and the publications|Addresses and cited references): [0-9]+ of [0-9]+ '
checks=0

"$WOSGEN" --records 100000 --institutions 300 --seed 7 --out "$work/data.txt" || fail "wosgen"
for d in full import_c import_term; do mkdir "$work/$d" && cp "$work/data.txt" "$work/$d/"; done

# 1. A whole long run: progress on the last row, then the report with its
# added lines and the hint that a key is awaited.
start "$work/full" 80 25
wait_for "Do you wish to skip" 10 || fail "no skip question"
keys n
wait_for "Any key >" 10 || fail "no introduction"
keys Space
wait_row 24 "$progress" 60 || fail "no progress line on the last row"
wait_for "The mean of the cosine" 300 || fail "no report"
wait_row 24 "^Waiting for a key: press any key to continue\.$" 10 || fail "no key-wait hint"
row 18 | grep -qE '^The report covers 100000 publications, [0-9]+ addresses and 300 institutions\.$' ||
  fail "row 18: $(row 18)"
[ "$(row 19)" = "The files are in $(cd "$work/full" && pwd -P)" ] || fail "row 19: $(row 19)"
row 10 | grep -qE '^     The mean of the cosine of the lower triangle is  :  [0-9.]+$' ||
  fail "report row 10 moved"
keys Space
ended_with 0 10
checks=$((checks + 1))

# 2. Ctrl+C in the import, during a stage that shows its progress.
start "$work/import_c" 80 25
wait_for "Do you wish to skip" 10 || fail "no skip question (2)"
keys n
wait_for "Any key >" 10 || fail "no introduction (2)"
keys Space
wait_for "$tables_progress" 120 || fail "no progress line (2)"
stop_within_a_second "$work/import_c" C-c 130
grep -qE "Ended by signal 2 in .*[0-9]+ of [0-9]+" <<<"$stop_report" || fail "the report lacks the stage"
checks=$((checks + 1))

# 3. SIGTERM from outside in the import.
start "$work/import_term" 80 25
wait_for "Do you wish to skip" 10 || fail "no skip question (3)"
keys n
wait_for "Any key >" 10 || fail "no introduction (3)"
keys Space
wait_for "$tables_progress" 120 || fail "no progress line (3)"
stop_within_a_second "$work/import_term" TERM 143
checks=$((checks + 1))

# 4. Ctrl+C in the analysis: the import skipped on the tables of run 1.
start "$work/full" 80 25
wait_for "Do you wish to skip" 10 || fail "no skip question (4)"
keys y
wait_for "The computer is operating on the files." 10 || fail "no analysis"
sleep 0.2
stop_within_a_second "$work/full" C-c 130
grep -qE "Cancelled at: (MAIN|COS_ISI)\(" <<<"$stop_report" || fail "not cancelled in the analysis"
checks=$((checks + 1))

# 5. A 60 x 20 window is asked to grow; keys wait for it. After the resize
# the run goes on; the report is drawn again whole after a shrink and grow.
small="$work/small"
mkdir "$small"
"$WOSGEN" --records 80 --institutions 8 --seed 3 --out "$small/data.txt" || fail "wosgen (5)"
start "$small" 60 20
wait_for "Please make the window larger" 10 || fail "no request for a larger window"
screen | tr '\n' ' ' | grep -qF "wosdb needs 80 columns and 25 rows" || fail "the request lacks the size"
keys n
sleep 0.5
[ -e "$small/data2.txt" ] && fail "a key was taken while the window was too small"
tmux -L "$sock" resize-window -t run -x 80 -y 25
wait_for "Any key >" 10 || fail "the held answer did not start the import after the resize"
keys Space
wait_for "The mean of the cosine" 60 || fail "no report (5)"
wait_row 18 "The report covers 80 publications" 10 || fail "no counts at the report (5)"
report=$(row 10)
tmux -L "$sock" resize-window -t run -x 60 -y 20
wait_for "Please make the window larger" 10 || fail "no request after the shrink"
tmux -L "$sock" resize-window -t run -x 80 -y 25
wait_row 18 "The report covers 80 publications" 10 || fail "the report was not drawn again"
[ "$(row 10)" = "$report" ] || fail "report row 10 after the resize: $(row 10)"
screen | grep -qF "Please make" && fail "the request stayed on the screen"
keys Space
ended_with 0 10
checks=$((checks + 1))

# 6. The import skipped without earlier tables: the first box as before;
# Default gives one message and the early end.
none="$work/none"
mkdir "$none"
start "$none" 80 25
wait_for "Do you wish to skip" 10 || fail "no skip question (6)"
keys y
wait_for "Error DBFNTX/1001  Open error: cs.dbf" 10 || fail "no box for the missing cs"
keys d
wait_for "There are no tables of an earlier run here." 10 || fail "no message after Default"
[ "$(row 10 | cut -c11-54)" = " There are no tables of an earlier run here." ] ||
  fail "the message is not at row 10, column 10"
screen | grep -qF "Error DBFNTX" && fail "a further box"
keys Space
ended_with 3 10
[ "$(ls -A "$none")" = audit.txt ] || fail "files written: $(ls -A "$none")"
grep -qF "there are no tables of an earlier run" "$none/audit.txt" || fail "the audit lacks the end"
checks=$((checks + 1))

echo "$checks passed, 0 failed"
