#!/usr/bin/env bash
# The three figures of ZEPLOD.EXE against its peers: the size of the EXE
# (packed as shipped, and unpacked), the free conventional memory DOS needs
# to load it (read from the MZ header: image + minimum allocation + PSP), and
# the writes to standard output per line of the report (counted in the trace
# of the simulated machine, one write there being one INT 21h AH=40h on DOS).
#
# Usage: scripts/bench.sh [BUILD_DIR]   (default: build of the repo; build first)
set -euo pipefail

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$repo_root/build}
packed=$build/ZEPLOD.EXE
unpacked=$build/unpacked/ZEPLOD.EXE
zeplod=$build/zeplod
for f in "$packed" "$unpacked" "$zeplod"; do
    [[ -f $f ]] || { echo "bench.sh: $f is missing (build first)" >&2; exit 1; }
done

# Peers, as the issue gives them.
freedos_mem_bytes=15137      # FreeDOS MEM, packed
freedos_mem_load_kb=54       # free memory it needs to load, about
msdos4_mem_bytes=20005       # MS-DOS 4.00 MEM.EXE

# "bytes paged" of the memory an MZ header asks for: exact (the last page
# counted by its byte count, as MS-DOS does) and in whole pages (DOSBox).
load_bytes() {
    od -An -tu2 -j2 -N10 -v "$1" | tr -s ' \n' ' ' | {
        read -r last pages _ header_par min_par || true
        local file=$(( last == 0 ? pages * 512 : (pages - 1) * 512 + last ))
        echo "$(( file - header_par * 16 + min_par * 16 + 256 )) $(( pages * 512 - header_par * 16 + min_par * 16 + 256 ))"
    }
}

kb() { awk -v b="$1" 'BEGIN { printf "%.1f KB", b / 1024 }'; }

packed_bytes=$(stat -c %s "$packed")
unpacked_bytes=$(stat -c %s "$unpacked")
read -r packed_load packed_paged < <(load_bytes "$packed")
read -r unpacked_load unpacked_paged < <(load_bytes "$unpacked")

echo "== Size of the EXE (bytes)"
printf '  %-34s %7d\n' "ZEPLOD.EXE, packed (shipped)" "$packed_bytes"
printf '  %-34s %7d\n' "ZEPLOD.EXE, unpacked" "$unpacked_bytes"
printf '  %-34s %7d  (ZEPLOD packed: %d%% of it)\n' "FreeDOS MEM, packed" "$freedos_mem_bytes" \
    $(( packed_bytes * 100 / freedos_mem_bytes ))
printf '  %-34s %7d\n' "MS-DOS 4.00 MEM.EXE" "$msdos4_mem_bytes"

echo
echo "== Free conventional memory to load (image + minimum allocation + PSP)"
printf '  %-34s %7d bytes (%s; %d in whole pages, as DOSBox loads)\n' "ZEPLOD.EXE, packed" \
    "$packed_load" "$(kb "$packed_load")" "$packed_paged"
printf '  %-34s %7d bytes (%s; %d in whole pages)\n' "ZEPLOD.EXE, unpacked" \
    "$unpacked_load" "$(kb "$unpacked_load")" "$unpacked_paged"
printf '  %-34s %7s       (about %d KB)\n' "FreeDOS MEM" "-" "$freedos_mem_load_kb"
echo "  (DOS also needs the program's environment block, usually a few hundred bytes)"

echo
echo "== Writes to standard output per line (machine images of tests/captures)"
printf '  %-28s %-6s %6s %6s %9s\n' image switch writes lines per-line
shopt -s nullglob
for image in "$repo_root"/tests/captures/*.json; do
    for switch in "" "/N"; do
        # shellcheck disable=SC2086  # no switch is no argument
        trace=$("$zeplod" --machine "$image" --trace $switch 2>&1 >"$build/bench-report.txt") || true
        writes=$(grep -c '^stdout asked' <<< "$trace" || true)
        lines=$(( $(tr -cd '\n' < "$build/bench-report.txt" | wc -c) + 1 ))
        printf '  %-28s %-6s %6d %6d %9s\n' "$(basename "$image" .json)" "${switch:--}" "$writes" "$lines" \
            "$(awk -v w="$writes" -v l="$lines" 'BEGIN { printf "%.2f", w / l }')"
    done
done
rm -f "$build/bench-report.txt"
echo "  (one write per line, one more for a closing form feed; three more around"
echo "   each console prompt: the prompt itself, then its erasing)"
