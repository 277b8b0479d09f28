#!/usr/bin/env bash
# The include graph of src/ between folders: every arrow runs from a higher
# layer to a lower one (or stays inside a folder), nothing outside app/
# includes app/ but the views above it, and the folders of one layer form no cycle. The platform's
# implementations (dos/, sim/) see only the interface and the DOS structures.
#   check_layers.sh SRC_DIR
set -euo pipefail
src=${1:?usage: check_layers.sh SRC_DIR}

# The layers of the report, lowest first.
declare -A rank=(
  [platform]=0
  [layout]=1
  [core]=2
  [probe]=3 [map]=3 [ems]=3 [xms]=3
  [app]=4
  [views]=5
)

folder_of() {  # src-relative path -> its folder
  dirname "$1"
}

failed=0
edges=$(mktemp)
trap 'rm -f "$edges"' EXIT

while IFS= read -r file; do
  rel=${file#"$src"/}
  from=$(folder_of "$rel")
  while IFS= read -r target; do
    # Each platform's own half of platform/note.h, found through the include
    # path the build gives it (dos/note or sim/note).
    [ "$rel:$target" = platform/note.h:machine_note.h ] && continue
    to=$(folder_of "$target")
    [ "$to" = "$from" ] && continue
    # The Linux command's main is the top of its build, above everything
    # (it runs the views too): no arrow of the graph. The views run the
    # report on the simulated machine.
    [ "$rel" = platform/sim/zeplod_main.cpp ] && [ "$to" = views ] && continue
    if [ "$from" = views ] && [ "$to" = platform/sim ]; then
      echo "$from $to" >>"$edges"; continue
    fi
    [ -e "$src/$target" ] || { echo "$rel: includes $target, which is not in src/"; failed=1; continue; }
    case $from in
      platform/*)
        # An implementation of the platform: the interface, the DOS
        # structures and its own folders, never the report.
        case $to in
          platform | platform/* | layout) ;;
          *) echo "$rel: the platform's implementation includes $target"; failed=1 ;;
        esac
        ;;
      *)
        if [ -z "${rank[$from]+x}" ]; then
          echo "$rel: folder $from has no layer in check_layers.sh"; failed=1; continue
        fi
        if [ -z "${rank[$to]+x}" ]; then
          echo "$rel: includes $target from $to, outside the report's layers"; failed=1; continue
        fi
        if [ "${rank[$to]}" -gt "${rank[$from]}" ]; then
          echo "$rel: $from (layer ${rank[$from]}) includes $target from $to (layer ${rank[$to]})"; failed=1
        fi
        ;;
    esac
    [ "$to" = app ] && [ "$from" != app ] && [ "$from" != views ] && { echo "$rel: includes $target from app/"; failed=1; }
    echo "$from $to" >>"$edges"
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find "$src" -name '*.cpp' -o -name '*.h' -o -name '*.S' | sort)

# tsort names every cycle it meets on standard error.
if ! sort -u "$edges" | tsort >/dev/null 2>"$edges.loops"; then
  echo "the folders include each other in a cycle:"; cat "$edges.loops"; failed=1
fi
rm -f "$edges.loops"

[ "$failed" -eq 0 ] && echo "include layers: $(sort -u "$edges" | wc -l) arrows between folders, all downwards"
exit "$failed"
