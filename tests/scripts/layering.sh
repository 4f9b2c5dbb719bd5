#!/usr/bin/env bash
# The layers of the includes: services <- store (index files below tables)
# <- app, tools on services and store, bench on the product and itself;
# none of these includes tests/. Every quoted include of a source folder must
# name a folder its layer may use; a failing line is printed as
# file:line: include.
set -u
: "${SRC:?}"
[[ -d "$SRC/services" ]] || exit 77
cd "$SRC" || exit 77

# The folders each source folder may include from.
declare -A allowed=(
  [services]="services"
  [store]="services store"
  [app]="services store app"
  [tools]="services store tools"
  [bench]="services store app bench"
)

# The files of the index layer (library wos_index).
in_index_layer() {
  [[ "$1" == store/ntx_* || "$1" == store/sorted_runs.* || "$1" == store/seq_writer.h ]]
}

status=0
for dir in services store app tools bench; do
  while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    include=$(sed -n "${line}p" "$file" | sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1/')
    top=${include%%/*}
    ok=0
    if [[ "$include" == */* ]]; then
      for a in ${allowed[$dir]}; do
        [[ "$top" == "$a" ]] && ok=1
      done
    fi
    if (( ! ok )); then
      echo "$file:$line: $include (a $dir/ source may include only: ${allowed[$dir]})"
      status=1
    fi
    # The index files sit below the tables: the index, its build and the
    # sorting and writing it uses reach no other part of the store than
    # themselves and the status.
    if in_index_layer "$file" && [[ "$top" == store ]] &&
       ! in_index_layer "$include" && [[ "$include" != store/status.h ]]; then
      echo "$file:$line: $include (the index files may include only store/ntx_*, store/sorted_runs.h, store/seq_writer.h and store/status.h)"
      status=1
    fi
  done < <(grep -rnE --include='*.h' --include='*.cc' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$dir" || true)
done
exit $status
