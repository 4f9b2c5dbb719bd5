#!/usr/bin/env bash
# Installs what the build and the tests need (Debian packages), once.
set -euo pipefail

packages=(cmake g++ make libgtest-dev libgmock-dev clang
          python3 python3-dbfread python3-dbf python3-igraph pspp tmux
          python3-networkx python3-pandas r-cran-igraph r-cran-network
          libgraphviz-dev graphviz chromium libsqlite3-dev sqlite3
          r-cran-dbi r-cran-rsqlite man-db)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi
