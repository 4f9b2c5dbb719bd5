#!/usr/bin/env bash
# Whole unattended runs with one output name a symbolic link to a file
# outside the run's folder: a writable file, a read-only file, a missing
# one. Whatever the run does with the name (replace the link by a file of
# its own, or stop at the create error of that file), nothing outside the
# folder is written, created or removed. Also: a read-only data2.txt left
# by an earlier run stops the import with the create error and keeps the
# earlier tables.
set -u
: "${WOSDB:?}" "${WOSGEN:?}"

work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
fails=0
passes=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

"$WOSGEN" --records 40 --institutions 6 --seed 5 --out "$work/data.txt" >/dev/null || exit 77

# Every name a run writes, scratch files included (the spill files of large
# index builds are covered at the file system layer).
names="abstract.txt af.dbf au.dbf au.ntx au8.ntx au9.ntx batch.txt coocc.dat
coocc.dbf core.dbf core.dbt cosine.dat cosine.dbf country.ntx cr.dbf cs.dbf
cs1.dbf csau.dbf data.dbf data2.txt de.dbf em.dbf id.dbf labels.sps matrix.dbf
matrix.txt matrix2.dbf nr.ntx sc.dbf sc.ntx temp.dbf temp.txt ucountry.ntx
wc.dbf wc10.dbf wc10.vec words.dbf words.ntx words.txt"

outside="$work/outside"
for target in writable readonly missing; do
  for name in $names; do
    rm -rf "$outside" "$work/run"
    mkdir "$outside" "$work/run"
    cp "$work/data.txt" "$work/run/data.txt"
    if [ "$target" != missing ]; then
      echo VICTIM >"$outside/victim"
      [ "$target" = readonly ] && chmod 444 "$outside/victim"
    fi
    ln -s "$outside/victim" "$work/run/$name"
    (cd "$work/run" && "$WOSDB" </dev/null >log 2>err)
    status=$?
    what="$name -> $target file"
    if [ "$status" -ne 0 ] && [ "$status" -ne 1 ]; then fail "$what: status $status"; continue; fi
    if [ "$target" = missing ]; then
      [ -z "$(ls -A "$outside")" ] || { fail "$what: $(ls "$outside") created outside"; continue; }
    else
      [ "$(ls -A "$outside")" = victim ] || { fail "$what: outside holds $(ls "$outside")"; continue; }
      [ "$(cat "$outside/victim")" = VICTIM ] || { fail "$what: the target was written"; continue; }
    fi
    # A link left in place means the run stopped at the name's create error
    # (au8.ntx and au9.ntx are made only when a search needs them, and the
    # download here needs none).
    if [ -L "$work/run/$name" ] && [ "$status" -ne 1 ] &&
       { [ "$name" != au8.ntx ] && [ "$name" != au9.ntx ] || [ "$status" -ne 0 ]; }; then
      fail "$what: the link stayed and the run ended with status $status"; continue
    fi
    passes=$((passes + 1))
  done
done

# A read-only data2.txt of an earlier run: the create error, status 1, and
# the earlier tables as they were.
rm -rf "$work/run"
mkdir "$work/run"
cp "$work/data.txt" "$work/run/data.txt"
(cd "$work/run" && "$WOSDB" </dev/null >log 2>err) || fail "first run: status $?"
"$WOSGEN" --records 2 --seed 9 --out "$work/run/data.txt" >/dev/null
chmod 444 "$work/run/data2.txt"
before=$(cd "$work/run" && md5sum ./*.dbf)
(cd "$work/run" && "$WOSDB" </dev/null >log 2>err)
status=$?
if [ "$status" -ne 1 ]; then
  fail "read-only data2.txt: status $status"
elif ! grep -qF "Create error: data2.txt (DOS Error 5)" "$work/run/err"; then
  fail "read-only data2.txt: the error report says $(cat "$work/run/err")"
elif [ "$(cd "$work/run" && md5sum ./*.dbf)" != "$before" ]; then
  fail "read-only data2.txt: tables of the earlier run were replaced"
else
  passes=$((passes + 1))
fi

echo "$passes passed, $fails failed"
[ "$fails" -eq 0 ]
