#!/usr/bin/env bash
# Set-up, build, and a run of wosdb on the bundled sample download in
# demo/run/ (a fresh copy of demo/data.txt). In a terminal the run is
# interactive; otherwise it runs unattended with the default answers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh
scripts/build.sh build
rm -rf demo/run
mkdir -p demo/run
cp demo/data.txt demo/run/data.txt
cd demo/run
if [ -t 0 ] && [ -t 1 ]; then
  ../../build/wosdb
else
  ../../build/wosdb < /dev/null
fi
echo
echo "demo: the tables and files are in demo/run/"
ls demo/run 2>/dev/null || ls
