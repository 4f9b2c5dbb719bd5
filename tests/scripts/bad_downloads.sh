#!/usr/bin/env bash
# Bad downloads run unattended: a directory named data.txt, a named pipe and
# a device (each named for what it is), binary noise,
# one 50 MB line without any line feed, an empty file. Each run must end by
# itself with status 3, ended early (no crash, no hang) and, for the large ones, with a
# peak memory that does not grow with the download.
set -u
: "${WOSDB:?}"
py=/usr/bin/python3
[ -x "$py" ] || exit 77

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fails=0
passes=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

# Runs wosdb unattended in directory $1; prints "status peak_kib".
run() {
  "$py" - "$WOSDB" "$1" <<'PY'
import resource, subprocess, sys
try:
    p = subprocess.run([sys.argv[1]], cwd=sys.argv[2], stdin=subprocess.DEVNULL,
                       stdout=open(sys.argv[2] + "/log", "wb"),
                       stderr=open(sys.argv[2] + "/err", "wb"), timeout=300)
    status = p.returncode
except subprocess.TimeoutExpired:
    status = "timeout"
print(status, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
PY
}

# The sanitizers' shadow memory makes the peak meaningless in their build.
limit_kib=65536
if grep -qa "__asan_init" "$WOSDB"; then limit_kib=0; fi

check() {  # name dir [expected text in the log]
  local name=$1 dir=$2 want=${3:-}
  read -r status peak < <(run "$dir")
  if [ "$status" != 3 ]; then fail "$name: status $status"; return; fi
  if [ -n "$want" ] && ! grep -qF -- "$want" "$dir/log"; then
    fail "$name: the log lacks '$want'"; return
  fi
  if [ "$limit_kib" -gt 0 ] && [ "$peak" -gt "$limit_kib" ]; then
    fail "$name: peak memory $peak KiB"; return
  fi
  passes=$((passes + 1))
}

mkdir -p "$work/dir/data.txt"
check "data.txt is a directory" "$work/dir" " There is no file data.txt."

mkdir "$work/fifo"
mkfifo "$work/fifo/data.txt"
check "data.txt is a named pipe" "$work/fifo" " data.txt is a named pipe, not a file."
mkdir "$work/device"
ln -s /dev/zero "$work/device/data.txt"
check "data.txt is a device" "$work/device" " data.txt is a device, not a file."

mkdir "$work/noise"
head -c 3000000 /dev/urandom > "$work/noise/data.txt"
check "binary noise" "$work/noise" "There are no addresses to analyse."

mkdir "$work/line"
head -c 50000000 /dev/zero | tr '\0' 'x' > "$work/line/data.txt"
check "one 50 MB line" "$work/line" "There are no addresses to analyse."
# The cut line: one piece per 100-byte chunk, each ended by the marker.
pieces=$(grep -c '|||' "$work/line/data2.txt")
[ "$pieces" -eq 500001 ] || fail "one 50 MB line: $pieces pieces in data2.txt"

mkdir "$work/empty"
: > "$work/empty/data.txt"
check "empty download" "$work/empty" "There are no addresses to analyse."
[ "$(stat -c %s "$work/empty/data2.txt")" -eq 105 ] || fail "empty download: data2.txt size"

echo "$passes passed, $fails failed"
[ "$fails" -eq 0 ]
