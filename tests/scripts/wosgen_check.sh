#!/usr/bin/env bash
# Structure checks of the download generator: header, record blocks, line
# kinds, line ends, determinism, institution count, size mode, noise.
# Env: WOSGEN (the built generator). Exit 77 when it is missing.
set -u

if [[ -z "${WOSGEN:-}" || ! -x "${WOSGEN}" ]]; then
  echo "wosgen not built; skipping"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
checks=0

check() {  # check <description> <command...>
  local what=$1
  shift
  checks=$((checks + 1))
  if "$@"; then
    echo "ok   - $what"
  else
    echo "FAIL - $what"
    failures=$((failures + 1))
  fi
}

count_lines() {  # count_lines <file> <extended regex on the line without CR>
  tr -d '\r' <"$1" | grep -Ec -- "$2"
}

# Every line is a tag line, a continuation line or an empty line; a BOM may
# stand before the first line.
lines_well_formed() {
  LC_ALL=C awk '{ sub(/\r$/, ""); if (NR == 1) sub(/^\xef\xbb\xbf/, "") }
       !/^([A-Z][A-Z0-9]( .*)?|   .*|)$/ { bad++; if (bad < 4) print "  bad line " NR ": " substr($0, 1, 60) }
       END { exit bad > 0 }' "$1"
}

# Per record: PT first, ER last, a blank line after ER; the file ends with EF.
blocks_well_formed() {
  LC_ALL=C awk '{ sub(/\r$/, "") }
       NR == 1 { sub(/^\xef\xbb\xbf/, ""); if ($0 != "FN Clarivate Analytics Web of Science") bad = "FN" }
       NR == 2 && $0 != "VR 1.0" { bad = "VR" }
       /^PT / { if (open) bad = "PT inside a record at line " NR; open = 1 }
       $0 == "ER" { if (!open) bad = "ER outside a record at line " NR; open = 0; after_er = NR }
       NR == after_er + 1 && after_er && $0 != "" { bad = "no blank line after ER at line " NR }
       { last = $0 }
       END { if (open) bad = "unclosed record"; if (last != "EF") bad = "last line is not EF";
             if (bad) print "  " bad; exit bad != "" }' "$1"
}

# AB is one line of 800-2500 characters; NR equals the number of CR lines,
# which is 10-60 per record.
record_contents_ok() {
  LC_ALL=C awk '{ sub(/\r$/, "") }
       /^[A-Z][A-Z0-9]/ { tag = substr($0, 1, 2) }
       tag == "AB" && /^   / { bad = "AB continued at line " NR }
       /^AB / { n = length($0) - 3; if (n < 800 || n > 2500) bad = "AB of " n " characters" }
       /^CR / { refs = 0 }
       tag == "CR" { refs++ }
       /^NR / { if (substr($0, 4) + 0 != refs || refs < 10 || refs > 60) bad = "NR " substr($0, 4) " for " refs " references" }
       END { if (bad) print "  " bad; exit bad != "" }' "$1"
}

# Distinct institution names: the first comma part of every C1 address, the
# author group removed. With normalise=1 names are compared as the import
# compares them (upper case, no blanks, no "&").
institution_count() {  # institution_count <file> <normalise>
  LC_ALL=C awk -v norm="$2" '{ sub(/\r$/, "") }
       /^[A-Z][A-Z0-9]/ { tag = substr($0, 1, 2) }
       tag == "C1" { a = substr($0, 4); sub(/^\[[^]]*\] /, "", a); sub(/,.*/, "", a);
                     if (norm) { a = toupper(a); gsub(/[ &]/, "", a) } seen[a] = 1 }
       END { n = 0; for (k in seen) n++; print n }' "$1"
}

"$WOSGEN" --records 40 --seed 7 >"$work/a.txt"
"$WOSGEN" --records 40 --seed 7 >"$work/a2.txt"
"$WOSGEN" --records 40 --seed 8 >"$work/b.txt"
"$WOSGEN" --records 40 --seed 7 --lf --out "$work/lf.txt"

check "header, record blocks and final EF" blocks_well_formed "$work/a.txt"
check "every line a tag, continuation or empty line" lines_well_formed "$work/a.txt"
check "40 PT lines for 40 records" test "$(count_lines "$work/a.txt" '^PT ')" -eq 40
check "40 ER lines" test "$(count_lines "$work/a.txt" '^ER$')" -eq 40
check "AB one line, NR = CR count" record_contents_ok "$work/a.txt"
check "every line ends in CR LF" test "$(grep -c $'\r$' "$work/a.txt")" -eq "$(wc -l <"$work/a.txt")"
check "no bare CR inside a line" test "$(tr -d '\n' <"$work/a.txt" | tr -cd '\r' | wc -c)" -eq "$(wc -l <"$work/a.txt")"
check "--lf: no CR at all" test "$(tr -cd '\r' <"$work/lf.txt" | wc -c)" -eq 0
check "--lf: same lines as CR LF" cmp -s <(tr -d '\r' <"$work/a.txt") "$work/lf.txt"
check "same seed, same bytes" cmp -s "$work/a.txt" "$work/a2.txt"
check "other seed, other bytes" bash -c "! cmp -s '$work/a.txt' '$work/b.txt'"
check "no byte 254/255 without --noise" test "$(LC_ALL=C tr -cd '\376\377' <"$work/a.txt" | wc -c)" -eq 0
check "plain ASCII without --noise" test "$(LC_ALL=C tr -d '\000-\177' <"$work/a.txt" | wc -c)" -eq 0

# Institutions: exactly K distinct names once records >= K, also after the
# import's normalisation; fewer records than K never give more than K names.
for k in 1 25 200; do
  "$WOSGEN" --records $((k + 10)) --seed 3 --institutions "$k" >"$work/i.txt"
  check "--institutions $k: $k distinct names" test "$(institution_count "$work/i.txt" 0)" -eq "$k"
  check "--institutions $k: $k distinct normalised names" test "$(institution_count "$work/i.txt" 1)" -eq "$k"
done
"$WOSGEN" --records 30 --seed 3 --institutions 1100 >"$work/i.txt"
n=$(institution_count "$work/i.txt" 1)
check "--institutions 1100 with 30 records: between 30 and 1100 names" test "$n" -ge 30 -a "$n" -le 1100
"$WOSGEN" --records 1030 --seed 5 --institutions 1023 >"$work/i.txt"
check "--institutions 1023: 1023 distinct normalised names" test "$(institution_count "$work/i.txt" 1)" -eq 1023
check "special names present" bash -c "grep -q \"King's Coll London\" '$work/i.txt' && grep -q 'Texas A&M Univ' '$work/i.txt' && grep -q 'MAX PLANCK INST' '$work/i.txt'"
tr -d '\r' <"$work/i.txt" >"$work/i_lf.txt"
check "US addresses end in state, ZIP and USA" grep -Eq ', [A-Z]{2} [0-9]{5} USA\.?$' "$work/i_lf.txt"
check "addresses without an author group" bash -c "grep -Eq '^(C1|  ) [A-Za-z]' '$work/i.txt'"
check "reprint and corresponding authors" bash -c "grep -q '^RP .*(reprint author), ' '$work/i.txt' && grep -q '^RP .*(corresponding author), ' '$work/i.txt'"
check "references with a DOI" grep -Eq '^(CR|  ) .*, DOI 10\.[0-9]{4}/' "$work/i_lf.txt"
check "references beginning with a year" grep -Eq '^(CR|  ) (19|20)[0-9]{2}, ' "$work/i_lf.txt"
check "patent references" grep -Eq '^(CR|  ) [A-Za-z ]+, [0-9]{4}, [0-9]{7}$' "$work/i_lf.txt"

# Byte-order mark.
"$WOSGEN" --records 3 --bom >"$work/bom.txt"
check "--bom: starts with EF BB BF then FN" test "$(head -c 6 "$work/bom.txt" | od -An -tx1 | tr -d ' \n')" = "efbbbf464e20"
check "--bom: well-formed" blocks_well_formed "$work/bom.txt"

# Size mode.
"$WOSGEN" --bytes 3000000 --seed 2 >"$work/big.txt"
size=$(wc -c <"$work/big.txt")
check "--bytes 3000000: at least that many bytes" test "$size" -ge 3000000
check "--bytes: not far beyond the size" test "$size" -lt 3200000
check "--bytes: well-formed" blocks_well_formed "$work/big.txt"
check "--bytes: PT count = ER count" test "$(count_lines "$work/big.txt" '^PT ')" -eq "$(count_lines "$work/big.txt" '^ER$')"

# Noise: bytes 254/255, non-ASCII UTF-8, a very long line; still well formed.
"$WOSGEN" --records 30 --seed 4 --noise >"$work/noise.txt"
check "--noise: bytes 254/255 present" test "$(LC_ALL=C tr -cd '\376\377' <"$work/noise.txt" | wc -c)" -gt 0
check "--noise: UTF-8 letters present" grep -q $'\xc3\xbc\|\xc3\xb6\|\xc3\xa1' "$work/noise.txt"
check "--noise: a line over 10000 characters" test "$(LC_ALL=C awk 'length($0) > 10000 { n++ } END { print n + 0 }' "$work/noise.txt")" -gt 0
check "--noise: lines still well formed" lines_well_formed "$work/noise.txt"
check "--noise: blocks still well formed" blocks_well_formed "$work/noise.txt"

# Zero records and bad arguments.
"$WOSGEN" --records 0 >"$work/zero.txt"
check "--records 0: header and EF only" test "$(tr -d '\r' <"$work/zero.txt" | tr '\n' '|')" = "FN Clarivate Analytics Web of Science|VR 1.0|EF|"
for args in "" "--records" "--records -1" "--records x" "--institutions 0 --records 3" "--bogus"; do
  # shellcheck disable=SC2086
  "$WOSGEN" $args >/dev/null 2>&1
  rc=$?
  check "rejects '$args' with status 2" test "$rc" -eq 2
done
check "unwritable --out fails" bash -c "! '$WOSGEN' --records 1 --out '$work/no/such/dir/x.txt' 2>/dev/null"

echo "$((checks - failures)) passed, $failures failed"
[[ $failures -eq 0 ]]
