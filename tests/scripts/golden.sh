#!/usr/bin/env bash
# Every output file of whole runs against the committed digests
# (tests/golden/digests.txt). After a deliberate change of output bytes:
#   tests/golden/golden.py build/wosdb build/wosgen ../shared/wos-samples --update
set -u
: "${WOSDB:?}" "${WOSGEN:?}" "${SRC:?}"
[[ -x "$WOSDB" && -x "$WOSGEN" ]] || exit 77
exec /usr/bin/python3 "$SRC/tests/golden/golden.py" "$WOSDB" "$WOSGEN" "${SAMPLES:-}"
