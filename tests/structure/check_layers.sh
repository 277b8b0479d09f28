#!/usr/bin/env bash
# The include graph of src/ between folders. Every folder has a layer and a
# wing: the machine interface and the DOS structures (base) that everything
# stands on; the report above them; ZEPLOD.EXE's platform (dos) beside the
# report, seeing only the base; the hosted code (host) above the report,
# which it runs and reads. Every arrow runs to a lower layer or stays inside
# its folder or its layer, into its own wing or one it stands on, and the folders
# form no cycle. A folder with no layer, an include of a file that is not in
# src/ or an arrow upwards fails.
#   check_layers.sh SRC_DIR
set -euo pipefail
src=${1:?usage: check_layers.sh SRC_DIR}

# Folder, layer, wing; lowest first.
layers='
platform      0 base
layout        1 base
dos           2 dos
dos/capture   3 dos
dos/pack      3 dos
core          2 report
probe         3 report
map           3 report
ems           3 report
xms           3 report
app           4 report
host/text     5 host
host/image    6 host
host/sim      7 host
host/emu      8 host
host/views    8 host
host/cli      9 host
'
# The wings each wing may include, besides its own.
declare -A sees=([base]="" [dos]="base" [report]="base" [host]="base report")

declare -A rank=() wing=()
while read -r folder layer side; do
  [ -n "$folder" ] || continue
  rank[$folder]=$layer
  wing[$folder]=$side
done <<<"$layers"

failed=0
edges=$(mktemp)
trap 'rm -f "$edges" "$edges.loops"' EXIT

while IFS= read -r file; do
  rel=${file#"$src"/}
  from=$(dirname "$rel")
  if [ -z "${rank[$from]+x}" ]; then
    echo "$rel: folder $from has no layer in check_layers.sh"; failed=1; continue
  fi
  while IFS= read -r target; do
    [ -e "$src/$target" ] || { echo "$rel: includes $target, which is not in src/"; failed=1; continue; }
    to=$(dirname "$target")
    [ "$to" = "$from" ] && continue
    if [ -z "${rank[$to]+x}" ]; then
      echo "$rel: includes $target from $to, which has no layer"; failed=1; continue
    fi
    if [ "${rank[$to]}" -gt "${rank[$from]}" ]; then
      echo "$rel: $from (layer ${rank[$from]}) includes $target from $to (layer ${rank[$to]})"; failed=1
    fi
    if [ "${wing[$to]}" != "${wing[$from]}" ] && [[ " ${sees[${wing[$from]}]} " != *" ${wing[$to]} "* ]]; then
      echo "$rel: the ${wing[$from]} wing ($from) includes $target of the ${wing[$to]} wing"; failed=1
    fi
    echo "$from $to" >>"$edges"
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find "$src" -name '*.cpp' -o -name '*.h' -o -name '*.S' | sort)

# tsort names every cycle it meets on standard error.
if ! sort -u "$edges" | tsort >/dev/null 2>"$edges.loops"; then
  echo "the folders include each other in a cycle:"; cat "$edges.loops"; failed=1
fi

[ "$failed" -eq 0 ] && echo "include layers: $(sort -u "$edges" | wc -l) arrows between $(echo "$layers" | grep -c .) folders, all downwards"
exit "$failed"
