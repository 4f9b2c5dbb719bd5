#!/usr/bin/env bash
# cmake --install into a temporary prefix: the installed program answers
# --version, and man reads the installed manual page.
set -u
: "${WOSDB:?}"
command -v cmake >/dev/null || exit 77
command -v man >/dev/null || exit 77
build=$(dirname "$WOSDB")
[ -f "$build/cmake_install.cmake" ] || exit 77
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install"
version=$("$prefix/bin/wosdb" --version) || fail "installed wosdb --version: status $?"
[[ $version =~ ^wosdb\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "version line: $version"
page="$prefix/share/man/man1/wosdb.1"
[ -f "$page" ] || fail "no $page"
text=$(MANWIDTH=80 man -l "$page" 2>"$prefix/man.err") || fail "man -l: status $?"
[ -s "$prefix/man.err" ] && fail "man -l warnings: $(cat "$prefix/man.err")"
for want in "SYNOPSIS" "--directory=DIR" "--skip-import" "--force" "--thesaurus=FILE" \
            "--sqlite[=FILE]" "EXIT STATUS" "audit.txt" "${version#wosdb }"; do
  grep -qF -- "$want" <<<"$text" || fail "the manual page lacks: $want"
done
# Every option of --help is in the manual page.
for option in $("$prefix/bin/wosdb" --help | grep -oE -- '--[a-z-]+' | sort -u); do
  grep -qF -- "$option" <<<"$text" || fail "--help's $option is not in the manual page"
done
echo "install: $fails failures"
[ "$fails" -eq 0 ]
