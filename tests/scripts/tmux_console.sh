#!/usr/bin/env bash
# The console in a real terminal (tmux, 80 x 25): the skip question and its
# field, the missing-download message with the key wait, the retry question
# of the import, the error box of a skipped import without tables, Esc and
# the cancel key, the terminal mode restored after every run (also after a
# signal); and an unattended run whose plain log holds the dialogue without
# escape bytes.
set -u
command -v tmux >/dev/null || exit 77
: "${WOSDB:?}"

work=$(mktemp -d)
runs=0
sock="wosdb-console-$$-0"
# Every run gets its own tmux server, so no run waits for the end of another.
cleanup() {
  local i
  for ((i = 1; i <= runs; i++)); do tmux -L "wosdb-console-$$-$i" kill-server 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
screen() { tmux -L "$sock" capture-pane -p -t run 2>/dev/null; }
# The screen with the lines scrolled off above it.
history() { tmux -L "$sock" capture-pane -p -S -200 -t run 2>/dev/null; }
fail() { echo "FAIL: $*"; echo "--- screen:"; screen; exit 1; }
# Screen row $1 (from 0) as text.
row() { screen | sed -n "$(($1 + 1))p"; }
# Waits (at most $2 seconds) until the screen shows the text $1.
wait_for() {
  local i
  for ((i = 0; i < $2 * 20; i++)); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.05
  done
  return 1
}
# Waits (at most $2 seconds) until the text $1 has left the screen.
wait_gone() {
  local i
  for ((i = 0; i < $2 * 20; i++)); do
    screen | grep -qF -- "$1" || return 0
    sleep 0.05
  done
  return 1
}
# Starts the program in a fresh pane in directory $1; after it ends the
# pane shows its exit status and the terminal mode.
start() {
  tmux -L "$sock" kill-server 2>/dev/null
  runs=$((runs + 1))
  sock="wosdb-console-$$-$runs"
  tmux -L "$sock" new-session -d -s run -x 80 -y 25 -c "$1" \
    "sh -c '\"$WOSDB\"; echo \"exit=\$?\"; stty -a; sleep 30'"
}
keys() { tmux -L "$sock" send-keys -t run "$@"; }
# The program ended with status $1 and left the terminal in its normal mode.
ended_with() {
  wait_for "exit=" 10 || fail "the program did not end"
  screen | grep -qF "exit=$1" || fail "exit status is not $1"
  wait_for "speed" 5 || fail "no stty output"
  local mode
  mode=$(screen | tr -s ' \n;' '\n\n\n')
  for flag in icanon echo isig icrnl; do
    grep -qx -- "$flag" <<<"$mode" || fail "terminal mode not restored: $flag is off"
  done
}

skip_question="Do you wish to skip the database management? (Y/N) "
checks=0

# 1. The skip question, then the import chosen without a download.
empty="$work/empty"
mkdir "$empty"
start "$empty"
wait_for "$skip_question" 10 || fail "no skip question"
[ "$(row 16 | cut -c2-52)" = "$skip_question" ] || fail "the question is not at row 16, column 1"
[ "$(row 16 | cut -c54)" = "N" ] || fail "the answer field is not at row 16, column 53"
keys n
wait_for "There is no file data.txt." 10 || fail "no missing-file message"
[ "$(row 10 | cut -c11-37)" = " There is no file data.txt." ] ||
  fail "the message is not at row 10, column 10"
wait_for "Press any key to continue..." 5 || fail "no key-wait prompt"
keys Space
ended_with 3  # ended early: no download
[ "$(ls -A "$empty")" = "audit.txt" ] || fail "files written without a download: $(ls -A "$empty")"
rm "$empty/audit.txt"
checks=$((checks + 1))

# 2. A download that disappears during the introduction: the retry question.
retry="$work/retry"
mkdir "$retry"
printf 'PT J\r\nAU Smith, J\r\nER\r\n' >"$retry/data.txt"
start "$retry"
wait_for "$skip_question" 10 || fail "no skip question (2)"
keys n
wait_for "Any key >" 10 || fail "no introduction"
[ "$(row 16 | cut -c1-9)" = "Any key >" ] || fail "the introduction's prompt is not at row 16"
rm -f "$retry/data.txt"
keys Space
# (capture-pane drops trailing blanks, and the field holds a blank)
wait_for " Retry? (Y/N)" 10 || fail "no retry question"
[ "$(row 10 | cut -c11-36)" = " There is no file data.txt" ] || fail "retry message not at row 10"
[ "$(row 11 | cut -c11-23)" = " Retry? (Y/N)" ] || fail "retry question not at row 11, column 10"
keys n
wait_gone " Retry? (Y/N)" 10 || fail "the answer n did not end the retry question"
checks=$((checks + 1))

# 3. The import skipped in a directory without tables: the error box.
nothing="$work/nothing"
mkdir "$nothing"
start "$nothing"
wait_for "$skip_question" 10 || fail "no skip question (3)"
keys y
wait_for "Error DBFNTX/1001  Open error: cs.dbf" 10 || fail "no error box for the missing cs"
screen | grep -qF "(DOS Error 2)" || fail "no operating-system code in the box"
screen | grep -qE ' Quit +Retry +Default ' || fail "the box lacks its choices"
keys q
ended_with 1
history | grep -qF "Error DBFNTX/1001  Open error: cs.dbf (DOS Error 2)" || fail "no error report"
history | grep -qF "Called from DBUSEAREA(0)" || fail "no Called from line in the report"
checks=$((checks + 1))

# 4. Esc alone at the question keeps "N"; Ctrl+C at the key wait cancels.
start "$empty"
wait_for "$skip_question" 10 || fail "no skip question (Esc)"
keys Escape
wait_for "Press any key to continue..." 10 || fail "Esc did not end the entry with N"
keys C-c
wait_for "Cancelled at: MAIN(" 10 || fail "no cancel report"
ended_with 0
checks=$((checks + 1))

# 5. Ended by a signal at the question: the terminal mode is restored too.
start "$empty"
wait_for "$skip_question" 10 || fail "no skip question (4)"
shell=$(tmux -L "$sock" list-panes -t run -F '#{pane_pid}')
program=$(pgrep -P "$shell" | head -n 1)
[ -n "$program" ] || fail "no program process under the pane's shell"
kill -TERM "$program"
ended_with 143
checks=$((checks + 1))

# 6. An unattended run: keys from /dev/null, a plain log on standard output.
quiet="$work/quiet"
mkdir "$quiet"
(cd "$quiet" && timeout 20 "$WOSDB" </dev/null >log 2>err)
status=$?
[ "$status" -eq 3 ] || fail "unattended run without a download ended with status $status"
grep -qF "Do you wish to skip the database management? (Y/N)" "$quiet/log" ||
  fail "the log lacks the question"
grep -qF " There is no file data.txt." "$quiet/log" || fail "the log lacks the missing-file message"
grep -qF "Press any key to continue..." "$quiet/log" || fail "the log lacks the key-wait prompt"
if LC_ALL=C grep -q $'\x1b' "$quiet/log" "$quiet/err"; then fail "escape bytes in the log"; fi
checks=$((checks + 1))

echo "$checks passed, 0 failed"
