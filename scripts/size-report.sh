#!/usr/bin/env bash
# Where the bytes of ZEPLOD.EXE are: sizes by section, by source file and by
# function from the linked ELF and its link map, the EXE's size, and the
# memory DOS must find free to load it, read from the MZ header.
#
# Usage: scripts/size-report.sh [BUILD_DIR] [--functions N]
#   BUILD_DIR     the CMake build directory (default: build of the repo)
#   --functions N how many of the largest functions to list (default 40)
set -euo pipefail

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$repo_root/build
functions=40
while [[ $# -gt 0 ]]; do
    case $1 in
        --functions) functions=$2; shift 2 ;;
        -h|--help) sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) build=$1; shift ;;
    esac
done

elf=$build/zeplod_dos.elf
map=$build/zeplod_dos.map
for f in "$elf" "$map" "$build/ZEPLOD.EXE"; do
    [[ -f $f ]] || { echo "size-report.sh: $f is missing (build first)" >&2; exit 1; }
done

# shellcheck source=scripts/mz-header.sh
source "$repo_root/scripts/mz-header.sh"

# Prints the size of one MZ file and the memory its header asks DOS for: the
# load image, the minimum allocation and the 256-byte PSP; DOSBox counts the
# image in whole 512-byte pages.
mz_figures() {
    read_mz_header "$1" || { echo "$2: no MZ header"; return; }
    local load=$((256 + mz_image_bytes + mz_min_par * 16))
    local paged=$((256 + mz_paged_bytes + mz_min_par * 16))
    printf '%s: %d bytes; image %d + min. allocation %d paragraphs (%d bytes) + PSP 256\n' \
        "$2" "$(stat -c %s "$1")" "$mz_image_bytes" "$mz_min_par" "$((mz_min_par * 16))"
    printf '  memory to load: %d bytes (%d.%d KB; %d as DOSBox counts pages), max. allocation %04Xh, SS:SP %04X:%04X\n' \
        "$load" $((load / 1024)) $(( (load % 1024) * 10 / 1024 )) "$paged" "$mz_max_par" "$mz_ss" "$mz_sp"
}

echo "== Sections of the image (bytes)"
size -A "$elf" | awk '$1 ~ /^\.(text|rodata|data|init_array|memory_end|bss)$/ { printf "  %-12s %6d\n", $1, $2 }'

echo
echo "== By source file: code and read-only data (bytes)"
# Input sections of the link map: " .text.x 0xADDR 0xSIZE file", the name on
# a line of its own when it is long.
awk '
    function hex(h,   i, v) { v = 0; h = tolower(h); sub(/^0x/, "", h)
        for (i = 1; i <= length(h); i++) v = v * 16 + index("0123456789abcdef", substr(h, i, 1)) - 1
        return v }
    /^\.[a-z_]/ { out = $1 }
    /^ \.[a-z_]/ {
        name = $1
        if (NF == 1) { getline; addr = $1; size = $2; file = $3 }
        else { addr = $2; size = $3; file = $4 }
        if (size !~ /^0x/ || file == "") next
        sub(/.*\/src\//, "", file); sub(/\.o$/, "", file); sub(/.*CMakeFiles\//, "", file)
        bytes[file, out] += hex(size); files[file] = 1
    }
    END {
        for (f in files)
            printf "  %-36s %6d %6d %6d\n", f, bytes[f, ".text"], bytes[f, ".rodata"], bytes[f, ".data"] + bytes[f, ".bss"]
    }' "$map" | sort -k2,2nr | { printf '  %-36s %6s %6s %6s\n' file text rodata data+bss; cat; }

echo
echo "== Largest functions and objects (bytes)"
nm --size-sort -S -C "$elf" | awk '
    function hex(h,   i, v) { v = 0; h = tolower(h)
        for (i = 1; i <= length(h); i++) v = v * 16 + index("0123456789abcdef", substr(h, i, 1)) - 1
        return v }
    { size = hex($2); $1 = $2 = ""; sub(/^  /, ""); printf "%6d %s\n", size, $0 }' \
    | sort -nr | head -n "$functions" | sed "s/^/  /" || true

echo
echo "== Executables"
mz_figures "$build/ZEPLOD.EXE" "ZEPLOD.EXE (shipped)" | sed "s/^/  /"
if [[ -f $build/unpacked/ZEPLOD.EXE ]]; then
    mz_figures "$build/unpacked/ZEPLOD.EXE" "unpacked/ZEPLOD.EXE" | sed "s/^/  /"
fi
exit 0
