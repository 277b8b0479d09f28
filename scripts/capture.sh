#!/usr/bin/env bash
# Captures a DOSBox machine with ZEPCAP.EXE: runs it in a fresh DOSBox with
# the options of dosbox-run.sh and keeps the machine image it writes, its
# memory file and the report it printed, for replay with zeplod.
set -euo pipefail

usage() {
    cat <<'EOF_USAGE'
usage: capture.sh [--gzip] [dosbox-run.sh options...] OUT
       capture.sh --remake [LIST]

The first form runs ZEPCAP.EXE (build/ZEPCAP.EXE of the repo, or $ZEPCAP_EXE)
in DOSBox, its standard output redirected to a file, and writes
  OUT.json    the machine image (ZEPCAP.JSN, pointed at the memory file below)
  OUT.mem     its memory (OUT.mem.gz, compressed, with --gzip)
  OUT.report  the report ZEPCAP.EXE printed, raw bytes
Replay it with: zeplod --machine OUT.json
The options are those of dosbox-run.sh (--tail, --memsize, --xms, --ems,
--umb, --machine, --ver, --set, --before, --copy ...; see its --help), or
--qemu IMAGE [--tail TEXT] for one of the DOS images of qemu-run.sh.

--remake builds the program and makes again every capture named in LIST
(default tests/captures/captures.list, one capture a line: NAME TAIL
OPTIONS..., TAIL "-" for none), beside the list, compressed. Run it when the
report has changed: the committed reports are what DOS printed.
EOF_USAGE
}

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

die() {
    echo "capture.sh: $*" >&2
    exit 1
}

# capture OUT GZIP OPTIONS...: one capture.
capture() {
    local out=$1 gzip=$2
    shift 2
    local exe=${ZEPCAP_EXE:-$repo_root/build/ZEPCAP.EXE}
    [[ -f $exe ]] || die "no ZEPCAP.EXE at $exe (build it, or set ZEPCAP_EXE)"
    local work
    work=$(mktemp -d "${TMPDIR:-/tmp}/capture.XXXXXX")
    # shellcheck disable=SC2064
    trap "rm -rf '$work'" RETURN
    local status=0 drive where qemu_image='' tail_text='' a=("$@") i
    for ((i = 0; i < ${#a[@]}; i++)); do
        [[ ${a[i]} == --qemu ]] && qemu_image=${a[i + 1]-}
        [[ ${a[i]} == --tail ]] && tail_text=${a[i + 1]-}
    done
    if [[ -n $qemu_image ]]; then
        # A DOS image booted in QEMU: ZEPCAP.EXE runs from A: with B:, an
        # empty floppy, as the current drive, so that its files fit.
        bash "$repo_root/scripts/qemu-run.sh" --copy "$exe" --drive-b --out "$work/run" "$qemu_image" \
            "B:" "A:ZEPCAP.EXE${tail_text:+ $tail_text}" "A:" || status=$?
        cp "$work/run/OUT2.TXT" "$work/report" 2>/dev/null || : > "$work/report"
        drive=$work/run/B
        where="QEMU, qemu-run.sh $qemu_image${tail_text:+, tail $tail_text}"
    else
        bash "$repo_root/scripts/dosbox-run.sh" "$@" --keep "$work/run" "$exe" > "$work/report" || status=$?
        drive=$work/run/drive
        where="DOSBox, dosbox-run.sh $*"
    fi
    if [[ ! -f $drive/ZEPCAP.JSN || ! -f $drive/ZEPCAP.MEM ]]; then
        tail -c 300 "$work/report" >&2
        die "ZEPCAP.EXE (exit code $status) wrote no capture for: $*"
    fi

    local name mem
    name=$(basename "$out")
    mem=$name.mem
    mkdir -p "$(dirname "$out")"
    if [[ $gzip == 1 ]]; then
        mem=$name.mem.gz
        gzip -9 -n -c "$drive/ZEPCAP.MEM" > "$out.mem.gz"
        rm -f "$out.mem"
    else
        cp "$drive/ZEPCAP.MEM" "$out.mem"
        rm -f "$out.mem.gz"
    fi
    # Where the capture came from goes in front of ZEPCAP.EXE's own
    # description; the memory file is the one beside the image.
    where=${where//\\/\\\\}
    where=${where//\"/\\\"}
    where=${where//&/\\&}
    where=${where//|/\\|}
    sed -e "s|^  \"description\": \"|  \"description\": \"$where; |" \
        -e "s|\"file\": \"ZEPCAP.MEM\"|\"file\": \"$mem\"|" "$drive/ZEPCAP.JSN" > "$out.json"
    cp "$work/report" "$out.report"
    echo "$out.json: $(grep -c '"int"\|"xms"' "$out.json") calls, report of $(wc -c < "$out.report") bytes, exit code $status"
}

remake() {
    local list=${1:-$repo_root/tests/captures/captures.list}
    [[ -f $list ]] || die "no capture list $list"
    if [[ -z ${ZEPCAP_EXE:-} ]]; then
        bash "$repo_root/scripts/build.sh" > /dev/null
    fi
    local dir name tail_text
    dir=$(cd "$(dirname "$list")" && pwd)
    list=$dir/$(basename "$list")
    cd "$repo_root"
    while read -r name tail_text rest; do
        [[ -z $name || $name == \#* ]] && continue
        # The options are quoted as in the shell ("LH RESIDENT.COM" is one).
        local -a options="($rest)"
        [[ $tail_text == - ]] || options=(--tail "$tail_text" ${options[@]+"${options[@]}"})
        capture "$dir/$name" 1 ${options[@]+"${options[@]}"}
    done < "$list"
}

[[ $# -gt 0 ]] || { usage >&2; exit 2; }
case $1 in
    -h|--help) usage; exit 0 ;;
    --remake) shift; remake "$@"; exit 0 ;;
esac

gzip=0
args=()
while [[ $# -gt 1 ]]; do
    if [[ $1 == --gzip ]]; then
        gzip=1
    else
        args+=("$1")
    fi
    shift
done
[[ $1 != -* ]] || die "the last argument is the output name (see --help)"
capture "$1" "$gzip" ${args[@]+"${args[@]}"}
