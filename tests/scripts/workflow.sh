#!/usr/bin/env bash
# The command line of the real program: help, version, usage errors, exit
# statuses, several downloads merged (compared with a run on the same
# records concatenated by hand), refused inputs, --force and -C.
set -u
: "${WOSDB:?}" "${WOSGEN:?}"
py=/usr/bin/python3
[ -x "$py" ] || exit 77
exec "$py" "$(dirname "$0")/workflow.py" "$WOSDB" "$WOSGEN"
