#!/usr/bin/env bash
# Whole unattended runs of two builds compared file by file:
#   bench/compare_runs.sh REFERENCE_WOSDB WOSDB WOSGEN [SAMPLES_DIR] [-- ARGS...]
# REFERENCE_WOSDB is the straightforward route (a build of an earlier
# commit); ARGS are given to WOSDB only (e.g. --threads 2). Cases: the real
# downloads in SAMPLES_DIR, generated downloads with every generator option,
# and malformed ones. Every file the runs leave (table header dates masked),
# standard output and the exit status must agree. Prints one line per case
# that differs and ends with status 1 when any does.
set -u
abs() { case $1 in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
ref=$(abs "$1") new=$(abs "$2") gen=$(abs "$3") samples=${4:-}
shift 3; [ $# -gt 0 ] && shift
[ "${1:-}" = "--" ] && shift
args=("$@")
work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT

same_files() {  # dir1 dir2
  python3 - "$1" "$2" <<'PY'
import os, sys
a, b = sys.argv[1], sys.argv[2]
def read(p):
    d = bytearray(open(p, "rb").read())
    if p.endswith(".dbf") and len(d) >= 4: d[1:4] = b"\0\0\0"
    return bytes(d)
na, nb = sorted(os.listdir(a)), sorted(os.listdir(b))
if na != nb:
    print("  files differ:", sorted(set(na) ^ set(nb))); sys.exit(1)
bad = [n for n in na if os.path.isfile(os.path.join(a, n)) and read(os.path.join(a, n)) != read(os.path.join(b, n))]
if bad: print("  differ:", bad); sys.exit(1)
PY
}

run_case() {  # name input-file-or-dir-maker
  local name=$1
  for side in ref new; do
    mkdir -p "$work/$name/$side"
    cp -r "$work/$name/in/." "$work/$name/$side/"
  done
  (cd "$work/$name/ref" && "$ref" < /dev/null > ../ref.out 2>../ref.err; echo $? > ../ref.rc)
  (cd "$work/$name/new" && "$new" "${args[@]}" < /dev/null > ../new.out 2>../new.err; echo $? > ../new.rc)
  local ok=1
  cmp -s "$work/$name/ref.out" "$work/$name/new.out" || { echo "$name: stdout differs"; ok=0; }
  cmp -s "$work/$name/ref.rc" "$work/$name/new.rc" || { echo "$name: exit status differs"; ok=0; }
  same_files "$work/$name/ref" "$work/$name/new" || { echo "$name: files differ"; ok=0; }
  echo "$name $ok" >> "$work/results"
  [ -n "${VERBOSE:-}" ] && echo "$name: ok=$ok"
  rm -rf "$work/$name"
}

add() {  # name; the download comes on stdin
  mkdir -p "$work/$1/in"
  cat > "$work/$1/in/data.txt"
  run_case "$1"
}

if [ -n "$samples" ] && [ -d "$samples" ]; then
  for f in "$samples"/*.txt; do
    [ "$(basename "$f")" = README.txt ] && continue
    add "sample_$(basename "$f" .txt)" < "$f"
  done
fi
i=0
for opts in "--records 2000 --seed 31" "--records 800 --seed 32 --lf --noise" \
            "--records 600 --seed 33 --bom" "--records 1500 --seed 34 --institutions 40" \
            "--bytes 900000 --seed 35 --lf" "--records 900 --seed 36 --institutions 1100" \
            "--records 3000 --seed 37 --noise --institutions 300" "--records 1 --seed 38" \
            "--records 30000 --seed 42"; do
  i=$((i + 1))
  # shellcheck disable=SC2086
  "$gen" $opts --out "$work/gen.txt" && add "gen_$i" < "$work/gen.txt"
done
# Malformed downloads.
head -c 300000 /dev/urandom | add noise
: | add empty
printf 'PT J\r\nAU Smith, J\r\n' | add cut_record
printf 'AU Smith, J\r\nC1 [Smith, J] Univ X, Y, USA.\r\n' | add no_pt
head -c 400000 /dev/zero | tr '\0' 'x' | add long_line
printf 'PT J\nC1 [A, B; C, D\n   |||] Univ, X\nRP A, B (reprint author), Univ, X\nCR A, 2001, J X, V1, P2, DOI\n   10.1/x\nER\n' | add joined_bits
"$gen" --records 300 --seed 39 --out "$work/g.txt" && head -c 123457 "$work/g.txt" | add truncated
"$gen" --records 300 --seed 40 --noise --out "$work/g.txt" && tr 'A' '[' < "$work/g.txt" | add brackets
"$gen" --records 300 --seed 41 --out "$work/g.txt" && sed 's/^PT /pt /;s/^C1 /C1  /' "$work/g.txt" | add tags
printf 'XX a\r\nxPT b\r\nTI t\r\nPT J\r\nPT J\r\nAU A, B\r\nPT J\r\n' | add pt_edges
printf 'TI t\r\nPT J\r\nAU A, B\r\nC1 [A, B] U, X, USA.\r\nPT J\r\n\r\n' | add pt_last_blank
printf ' PTJ\r\nAU A, B\r\nPT \r\nAU C, D\r\nER\r\n\x1a' | add pt_inner
mkdir -p "$work/dir_case/in/data.txt" && run_case dir_case
# (the piped cases run in subshells: the tally is kept in a file)
cases=$(wc -l < "$work/results")
fails=$(grep -c " 0$" "$work/results")
echo "$cases cases, $fails differ"
[ "$fails" -eq 0 ]
