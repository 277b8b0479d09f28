#!/usr/bin/env bash
# ZEPLOD.EXE against FreeDOS MEM (tests/peers/FDMEM.EXE): size on disk, the
# least free conventional memory each needs for its whole report, and the
# time of a run into a file measured inside the guest with TICKS.COM (the
# timer chip read before and after the run), at fixed DOSBox cycles, both
# programs in the same session, several runs each: on DOSBox's own DOS, and
# on the FreeDOS kernel booted inside DOSBox, where every DOS call takes the
# real kernel's path; and on FreeDOS booted in QEMU run by instruction count
# (-icount), whose times repeat from boot to boot. Then the writes per line
# of the report.
#
# Usage: scripts/bench.sh [BUILD_DIR] [--runs N] [--cycles N]
#   (default: build of the repo, built beforehand; 9 runs; 3000 cycles)
set -euo pipefail

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$repo_root/build
runs=9
cycles=3000
while [[ $# -gt 0 ]]; do
    case $1 in
        --runs) runs=$2; shift 2 ;;
        --cycles) cycles=$2; shift 2 ;;
        -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) build=$1; shift ;;
    esac
done
packed=$build/ZEPLOD.EXE
unpacked=$build/unpacked/ZEPLOD.EXE
ticks=$build/TICKS.COM
zeplod=$build/zeplod
peer=$repo_root/tests/peers/FDMEM.EXE
for f in "$packed" "$unpacked" "$ticks" "$zeplod" "$peer"; do
    [[ -f $f ]] || { echo "bench.sh: $f is missing (build first)" >&2; exit 1; }
done
freedos_image=
for f in "$repo_root/tests/dos-images/plain.img.gz" "$repo_root/../shared/dos-images/plain.img.gz"; do
    [[ -f $f ]] && { freedos_image=$f; break; }
done
command -v dosbox >/dev/null || { echo "bench.sh: dosbox is not installed" >&2; exit 1; }

dosbox_run=$repo_root/scripts/dosbox-run.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# shellcheck source=scripts/mz-header.sh
source "$repo_root/scripts/mz-header.sh"

# The free conventional memory an MZ program needs, counted as
# tests/pack/check_load_memory.sh counts it: the program's block as DOSBox
# sizes it, the header of the environment's block and the environment ($2
# bytes).
least_memory() {
    read_mz_header "$1" || { echo 0; return; }
    echo $(((mz_block_par + 1 + $2 / 16) * 16))
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
ms() { awk -v t="$1" 'BEGIN { printf "%.2f", t / 1193.182 }'; }

# The runs of one session, one a line: the command (TICKS, the file for the
# program's output on DRIVE, the program and its tail), a tab and the name
# of the file that collects its times. The programs take turns, $runs
# times. The unpacked ZEPLOD.EXE (as ZEPUNP.EXE) shows what the unpacker
# costs. Under the FreeDOS kernel the first run of each turn takes some 15 ms
# longer in the file system, whichever program it is (the same ZEPUNP.EXE:
# 55 ms there, 38 ms in the other places), so each turn opens with a run that
# is not counted (TW).
bench_runs() {  # DRIVE
    for ((i = 0; i < runs; i++)); do
        printf 'TICKS %sW.TXT ZEPUNP.EXE /N\tTW\n' "$1"
        printf 'TICKS %sZ.TXT ZEPLOD.EXE /N\tTZ\n' "$1"
        printf 'TICKS %sF.TXT FDMEM.EXE\tTF\n' "$1"
        printf 'TICKS %sU.TXT ZEPUNP.EXE /N\tTU\n' "$1"
    done
}

# "min median" of the tick counts in a file, one a line.
min_median() {
    tr -d '\r' < "$1" | grep -E '^[0-9]+$' | sort -n | awk '{ t[NR] = $1 }
        END { if (NR == 0) exit 1; m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2; print t[1], m }'
}

# Prints the figures of one session whose tick files are $1 (ZEPLOD), $2
# (the peer) and $3 (ZEPLOD unpacked), and stores the ratio of the medians in
# $4.
print_times() {
    local z f u
    z=$(min_median "$1") || { echo "  no times from ZEPLOD.EXE"; return 1; }
    f=$(min_median "$2") || { echo "  no times from FreeDOS MEM"; return 1; }
    u=$(min_median "$3") || u="0 0"
    read -r zmin zmed <<< "$z"
    read -r fmin fmed <<< "$f"
    read -r umin umed <<< "$u"
    printf '  %-26s %9s %9s\n' "" "min ms" "median ms"
    printf '  %-26s %9s %9s\n' "ZEPLOD.EXE /N" "$(ms "$zmin")" "$(ms "$zmed")"
    printf '  %-26s %9s %9s\n' "FreeDOS MEM" "$(ms "$fmin")" "$(ms "$fmed")"
    printf '  %-26s %9s %9s\n' "ratio" "$(ratio "$zmin" "$fmin")" "$(ratio "$zmed" "$fmed")"
    printf '  %-26s %9s %9s\n' "ZEPLOD.EXE unpacked /N" "$(ms "$umin")" "$(ms "$umed")"
    printf -v "$4" '%s' "$(ratio "$zmed" "$fmed")"
}

# ---- DOSBox's own DOS
mkdir -p "$work/c"
cp "$packed" "$work/c/ZEPLOD.EXE"
cp "$peer" "$work/c/FDMEM.EXE"
cp "$unpacked" "$work/c/ZEPUNP.EXE"
cp "$ticks" "$work/c/TICKS.COM"
timeout=$(( 30 + runs * 5 * 3000 / cycles ))
# Each timed run before ZEPLOD's own run writes its time to BEFOREn.TXT;
# they are gathered by program afterwards.
before=() collect=()
while IFS=$'\t' read -r command file; do
    before+=(--before "$command")
    collect+=("$file")
done < <(bench_runs 'C:\')
"$dosbox_run" --cycles "$cycles" --timeout "$timeout" --keep "$work/dos" \
    --copy "$work/c/FDMEM.EXE" --copy "$work/c/ZEPUNP.EXE" --copy "$work/c/TICKS.COM" "${before[@]}" \
    --tail /N "$work/c/ZEPLOD.EXE" > "$work/ENV.TXT" || true
for n in "${!collect[@]}"; do
    cat "$work/dos/drive/BEFORE$((n + 1)).TXT" >> "$work/c/${collect[n]}.TXT" 2>/dev/null || true
done

env_bytes=$(LC_ALL=C sed -n 's/^ *+ Current Environment *\([0-9]*\) bytes.*/\1/p' "$work/ENV.TXT" 2>/dev/null)
env_bytes=${env_bytes:-128}

packed_bytes=$(stat -c %s "$packed")
unpacked_bytes=$(stat -c %s "$unpacked")
peer_bytes=$(stat -c %s "$peer")
zeplod_memory=$(least_memory "$packed" "$env_bytes")
unpacked_memory=$(least_memory "$unpacked" "$env_bytes")
peer_memory=$(least_memory "$peer" "$env_bytes")

echo "== Size on disk (bytes)"
printf '  %-34s %7d\n' "ZEPLOD.EXE, packed (shipped)" "$packed_bytes"
printf '  %-34s %7d\n' "ZEPLOD.EXE, unpacked" "$unpacked_bytes"
printf '  %-34s %7d\n' "FreeDOS MEM" "$peer_bytes"
echo
echo "== Least free conventional memory for the whole report (bytes; environment $env_bytes)"
printf '  %-34s %7d\n' "ZEPLOD.EXE, packed (shipped)" "$zeplod_memory"
printf '  %-34s %7d\n' "ZEPLOD.EXE, unpacked" "$unpacked_memory"
printf '  %-34s %7d\n' "FreeDOS MEM" "$peer_memory"
echo
echo "== Time into a file, DOSBox DOS, $cycles cycles, $runs runs each"
dos_ratio=-
print_times "$work/c/TZ.TXT" "$work/c/TF.TXT" "$work/c/TU.TXT" dos_ratio || true

# ---- the FreeDOS kernel booted inside DOSBox
echo
echo "== Time into a file, FreeDOS kernel booted in DOSBox, $cycles cycles, $runs runs each"
freedos_ratio=-
if [[ -z $freedos_image ]]; then
    echo "  skipped: no FreeDOS image (tests/dos-images/plain.img.gz or ../shared/dos-images/plain.img.gz)"
elif ! command -v mcopy >/dev/null; then
    echo "  skipped: mtools is not installed"
else
    image=$work/freedos.img
    gzip -dc "$freedos_image" > "$image"
    {
        printf '@ECHO OFF\r\n'
        bench_runs 'A:\' | while IFS=$'\t' read -r command file; do printf '%s >> A:\\%s.TXT\r\n' "$command" "$file"; done
        printf 'ECHO DONE> A:\\DONE.TXT\r\n'
    } > "$work/AUTOEXEC.BAT"
    MTOOLS_NO_VFAT=1 mcopy -o -i "$image" "$work/c/ZEPLOD.EXE" "$work/c/FDMEM.EXE" "$work/c/ZEPUNP.EXE" "$work/c/TICKS.COM" \
        "$work/AUTOEXEC.BAT" ::/
    "$dosbox_run" --boot "$image" --cycles "$cycles" --timeout "$timeout" --xms false --ems false --umb false || true
    mtype -i "$image" ::/TZ.TXT > "$work/ftz" 2>/dev/null || true
    mtype -i "$image" ::/TF.TXT > "$work/ftf" 2>/dev/null || true
    mtype -i "$image" ::/TU.TXT > "$work/ftu" 2>/dev/null || true
    print_times "$work/ftz" "$work/ftf" "$work/ftu" freedos_ratio || true
fi

# ---- FreeDOS in QEMU, by instruction count
echo
echo "== Time into a file, FreeDOS booted in QEMU -icount, $runs runs each"
qemu_ratio=-
if [[ -z $freedos_image ]]; then
    echo "  skipped: no FreeDOS image"
elif ! command -v qemu-system-i386 >/dev/null || ! command -v mcopy >/dev/null; then
    echo "  skipped: qemu-system-i386 or mtools is not installed"
else
    mapfile -t runs_list < <(bench_runs 'A:\')
    commands=("${runs_list[@]%%$'\t'*}")
    mkdir -p "$work/q"
    if bash "$repo_root/scripts/qemu-run.sh" --icount --timeout $(( 60 + runs * 10 )) --out "$work/q" \
        --copy "$work/c/ZEPLOD.EXE" --copy "$work/c/FDMEM.EXE" --copy "$work/c/ZEPUNP.EXE" \
        --copy "$work/c/TICKS.COM" "$freedos_image" "${commands[@]}" > "$work/qemu.log" 2>&1; then
        # OUTn.TXT holds the ticks of run n; each goes to its program's file.
        : > "$work/qTZ"; : > "$work/qTF"; : > "$work/qTU"; : > "$work/qTW"
        for ((n = 1; n <= ${#runs_list[@]}; n++)); do
            cat "$work/q/OUT$n.TXT" >> "$work/q${runs_list[n - 1]##*$'\t'}"
        done
        print_times "$work/qTZ" "$work/qTF" "$work/qTU" qemu_ratio || true
    else
        echo "  the QEMU run failed:"; sed 's/^/    /' "$work/qemu.log"
    fi
fi

echo
echo "== Ratios, ZEPLOD.EXE / FreeDOS MEM (time: medians)"
printf '  %-48s %s\n' "bytes on disk" "$(ratio "$packed_bytes" "$peer_bytes")"
printf '  %-48s %s\n' "least free memory for the whole report" "$(ratio "$zeplod_memory" "$peer_memory")"
printf '  %-48s %s\n' "time, DOSBox DOS, $cycles cycles, into a file" "$dos_ratio"
printf '  %-48s %s\n' "time, FreeDOS kernel in DOSBox, $cycles cycles" "$freedos_ratio"
printf '  %-48s %s\n' "time, FreeDOS in QEMU -icount" "$qemu_ratio"

echo
echo "== Writes to standard output per line (machine images of tests/captures)"
printf '  %-28s %-6s %6s %6s %9s\n' image switch writes lines per-line
shopt -s nullglob
for image in "$repo_root"/tests/captures/*.json; do
    for switch in "" "/N"; do
        # shellcheck disable=SC2086  # no switch is no argument
        trace=$("$zeplod" --machine "$image" --trace $switch 2>&1 >"$work/report.txt") || true
        writes=$(grep -c '^stdout asked' <<< "$trace" || true)
        line_count=$(( $(tr -cd '\n' < "$work/report.txt" | wc -c) + 1 ))
        printf '  %-28s %-6s %6d %6d %9s\n' "$(basename "$image" .json)" "${switch:--}" "$writes" "$line_count" \
            "$(awk -v w="$writes" -v l="$line_count" 'BEGIN { printf "%.2f", w / l }')"
    done
done
