# shellcheck shell=bash
# Shared by the DOSBox checks (sourced, not run): starts DOS sessions through
# scripts/dosbox-run.sh, makes the small DOS helper programs, and reads
# ZEPLOD's report and the output of DOSBox's own MEM command.
#
# A check script that sources this file is called as
#   check_x.sh RUNNER EXE [NAME=VALUE ...] [-- dosbox-run.sh options ...]
# The NAME=VALUE words say what the check expects of the machine that the
# dosbox-run.sh options describe; the script reads them from "expect".

# The variables this file sets are read by the checks that source it.
# shellcheck disable=SC2034

set -uo pipefail

runner=$1
exe=$2
shift 2
declare -A expect=()
while [[ $# -gt 0 && $1 != -- ]]; do
    [[ $1 == *=* ]] || { echo "expected NAME=VALUE or --, got $1" >&2; exit 2; }
    expect[${1%%=*}]=${1#*=}
    shift
done
[[ ${1-} == -- ]] && shift
machine_options=("$@")
dos_exe=$(basename "$exe" | tr '[:lower:]' '[:upper:]')

work=$(mktemp -d "${TMPDIR:-/tmp}/dosbox-checks.XXXXXX")
trap 'rm -rf "$work"' EXIT

failures=0
shown_files=()

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Ends the check: on failure prints every file named in shown_files, with
# carriage returns dropped and form feeds shown as <FF>.
finish() {
    if (( failures > 0 )); then
        local f
        for f in ${shown_files[@]+"${shown_files[@]}"}; do
            echo "--- $(basename "$f") ---" >&2
            if [[ -f $f ]]; then LC_ALL=C tr -d '\r' < "$f" | LC_ALL=C sed 's/\f/<FF>/g' >&2; echo >&2; fi
        done
        exit 1
    fi
    echo "ok: $*"
    exit 0
}

hex4() { printf '%04X' "$1"; }

# The DOS helper programs (their .S files beside this one, built into
# ZEPLOD_DOS_TOOLS) and the dosbox-run.sh options that copy them onto C:.
#   TSR560.COM   stays resident with 560 bytes, keeping its environment
#   HOOK2E.COM   points INT 2Eh at its own IRET and stays resident
#   UMBLINK.COM  prints the DOS UMB link state, 0 (unlinked) or 1 (linked)
#   LINKON.COM   links the upper memory blocks into the DOS chain
#   CONMODE.COM  prints the raw-mode bit of the console, 0 (cooked) or 1 (raw)
#   SCREEN.COM   the text screen to standard output (screen_tool.sh)
# shellcheck source=tests/dosbox/screen_tool.sh
source "$(dirname "${BASH_SOURCE[0]}")/screen_tool.sh"
tool_options=()
for tool in TSR560 HOOK2E UMBLINK LINKON CONMODE SCREEN; do
    tool=$(dos_tool "$tool.COM") || exit 2
    tool_options+=(--copy "$tool")
done

# session NAME [dosbox-run.sh options...]: one DOSBox session on the machine
# of the check, with the helper programs on drive C: and the program's tail
# /N unless the options give another. Leaves the drive in $work/NAME/drive
# (OUT.TXT, BEFOREn.TXT, AFTERn.TXT) and returns the program's exit code.
session() {
    local name=$1
    shift
    "$runner" --keep "$work/$name" --timeout 30 --tail /N ${machine_options[@]+"${machine_options[@]}"} \
        "${tool_options[@]}" "$@" "$exe" > /dev/null
    local status=$?
    shown_files+=("$work/$name/drive/OUT.TXT")
    (( status == 0 )) || fail "$name: exit code $status, expected 0"
    return $status
}

# read_mem FILE: the figures of DOSBox's MEM, in KB, empty when MEM did not
# print the line: mem_conv, mem_upper, mem_upper_blocks, mem_upper_largest,
# mem_ext, mem_ems.
read_mem() {
    local text
    text=$(LC_ALL=C tr -d '\r' < "$1")
    mem_conv='' mem_upper='' mem_upper_blocks='' mem_upper_largest='' mem_ext='' mem_ems=''
    [[ $text =~ ([0-9]+)\ Kb\ free\ conventional\ memory ]] && mem_conv=${BASH_REMATCH[1]}
    if [[ $text =~ ([0-9]+)\ Kb\ free\ upper\ memory\ in\ ([0-9]+)\ blocks\ \(largest\ UMB\ ([0-9]+)\ Kb\) ]]; then
        mem_upper=${BASH_REMATCH[1]}
        mem_upper_blocks=${BASH_REMATCH[2]}
        mem_upper_largest=${BASH_REMATCH[3]}
    fi
    [[ $text =~ ([0-9]+)\ Kb\ free\ extended\ memory ]] && mem_ext=${BASH_REMATCH[1]}
    [[ $text =~ ([0-9]+)\ Kb\ free\ expanded\ memory ]] && mem_ems=${BASH_REMATCH[1]}
    [[ -n $mem_conv ]] || fail "$(basename "$1"): no free conventional memory line from MEM"
}

row_pattern='^ ([0-9A-F]{4}) {5}([0-9A-F]{4}) +([0-9]+) +([0-9A-F]{4}|N/A)   (.{11})(.*)$'
marker_pattern='^ ([0-9A-F]{4})   =======Last Conventional \(CNV\) Memory Segment=======$'

# read_report FILE: splits the report into lines (CR LF ends dropped; a form
# feed line reads $'\r\f', the last line keeps its $'\r\f') and reads the map:
#   lines[]                   the lines
#   first_mcb                 from the fourth fixed row
#   cnv_seg[] cnv_owner[] cnv_bytes[] cnv_label[] cnv_text[]   conventional rows
#   top                       top of conventional memory (marker segment + 1)
#   marker_line               index of the end-of-conventional line (-1: none)
#   up_seg[] up_label_seg[] up_owner[] up_bytes[] up_label[] up_text[]
#                             upper rows; up_seg is where the header stands,
#                             up_label_seg what the row shows (the header just
#                             below A000h is shown as A000)
#   map_end                   index of the first line after the rows
#   own_psp own_bytes own_env_bytes   the program's own blocks ("Current Pgm")
read_report() {
    local file=$1
    mapfile -t lines < <(LC_ALL=C sed 's/\r$//' "$file")
    cnv_seg=() cnv_owner=() cnv_bytes=() cnv_label=() cnv_text=()
    up_seg=() up_label_seg=() up_owner=() up_bytes=() up_label=() up_text=()
    first_mcb=0 top=0 marker_line=-1 own_psp='' own_bytes='' own_env_bytes=''
    if [[ ${lines[6]-} =~ ^\ \ N/A\ {5}0070\ +([0-9]+)\ +N/A\ {3}Code/Data ]]; then
        first_mcb=$((0x70 + BASH_REMATCH[1] / 16))
    else
        fail "line 7 is not the DOS code and data row: '${lines[6]-}'"
    fi
    local i=7 seg
    while (( i < ${#lines[@]} )) && [[ ${lines[i]} =~ $row_pattern ]]; do
        cnv_seg+=($((16#${BASH_REMATCH[1]})))
        cnv_owner+=($((16#${BASH_REMATCH[2]})))
        cnv_bytes+=("${BASH_REMATCH[3]}")
        cnv_label+=("${BASH_REMATCH[5]}")
        cnv_text+=("${BASH_REMATCH[6]}")
        if [[ ${BASH_REMATCH[5]} == "Current Pgm" ]]; then
            own_psp=$((16#${BASH_REMATCH[2]}))
            own_bytes=${BASH_REMATCH[3]}
        fi
        i=$((i + 1))
    done
    if [[ ${lines[i]-} =~ $marker_pattern ]]; then
        marker_line=$i
        top=$((16#${BASH_REMATCH[1]} + 1))
        i=$((i + 1))
    else
        fail "line $((i + 1)) is not the end of conventional memory: '${lines[i]-}'"
    fi
    while (( i < ${#lines[@]} )) && [[ ${lines[i]} =~ $row_pattern ]]; do
        seg=$((16#${BASH_REMATCH[1]}))
        up_label_seg+=("$seg")
        # The first upper row may show the header in the last paragraph of
        # conventional memory as the segment above it.
        if (( ${#up_seg[@]} == 0 )); then
            if (( top % 16 != 0 && seg == top + 1 )); then seg=$top
            elif (( top % 16 == 0 && seg == top )); then seg=$((top - 1)); fi
        fi
        up_seg+=("$seg")
        up_owner+=($((16#${BASH_REMATCH[2]})))
        up_bytes+=("${BASH_REMATCH[3]}")
        up_label+=("${BASH_REMATCH[5]}")
        up_text+=("${BASH_REMATCH[6]}")
        i=$((i + 1))
    done
    map_end=$i
    local k
    for k in "${!cnv_seg[@]}"; do
        if [[ -n $own_psp && ${cnv_owner[k]} == "$own_psp" && ${cnv_label[k]} == "Environment" ]]; then
            own_env_bytes=${cnv_bytes[k]}
        fi
    done
    [[ -n $own_psp ]] || fail "no Current Pgm row in conventional memory"
}

# find_line REGEX: the index of the first line matching REGEX (BASH_REMATCH
# holds its groups), or -1.
find_line() {
    local k
    for k in "${!lines[@]}"; do
        if [[ ${lines[k]} =~ $1 ]]; then
            found=$k
            return 0
        fi
    done
    found=-1
    return 1
}

# The summary figures, empty when the line is missing: sum_avail, sum_env,
# sum_total, sum_total_k, sum_xms_handles, xms_total, xms_used, xms_avail,
# xms_largest, umb_total, umb_used, umb_avail, umb_largest, shell_place,
# shell_seg.
read_summary() {
    sum_avail='' sum_env='' sum_total='' sum_total_k='' sum_xms_handles=''
    xms_total='' xms_used='' xms_avail='' xms_largest=''
    umb_total='' umb_used='' umb_avail='' umb_largest='' shell_place='' shell_seg=''
    find_line '^   Available Conventional \(CNV\) Memory +([0-9]+) bytes$' && sum_avail=${BASH_REMATCH[1]}
    find_line '^           \+ Current Environment +([0-9]+) bytes$' && sum_env=${BASH_REMATCH[1]}
    if find_line '^ {27}Total +([0-9]+) bytes  \(([0-9]+\.[0-9]+)k\)'; then
        sum_total=${BASH_REMATCH[1]}
        sum_total_k=${BASH_REMATCH[2]}
    fi
    find_line '^   XMS Free Memory Handles {16}( *[0-9]+)$' && sum_xms_handles=$((BASH_REMATCH[1]))
    if find_line '^   XMS Memory  \(Total-Used-Avail-Largest\) +([0-9]+)k - +([0-9]+)k - +([0-9]+)k - +([0-9]+)k$'; then
        xms_total=${BASH_REMATCH[1]} xms_used=${BASH_REMATCH[2]} xms_avail=${BASH_REMATCH[3]} xms_largest=${BASH_REMATCH[4]}
    fi
    if find_line '^   UMB Memory  \(Total-Used-Avail-Largest\) +(-?[0-9]+)  - +(-?[0-9]+)  - +(-?[0-9]+)  - +(-?[0-9]+)$'; then
        umb_total=${BASH_REMATCH[1]} umb_used=${BASH_REMATCH[2]} umb_avail=${BASH_REMATCH[3]} umb_largest=${BASH_REMATCH[4]}
    fi
    if find_line '^       SHELL Location                    (HMA|ROM|UMB|CNV) - ([0-9A-F]{4}) - '; then
        shell_place=${BASH_REMATCH[1]}
        shell_seg=$((16#${BASH_REMATCH[2]}))
    fi
}

# has_line TEXT: some line is exactly TEXT.
has_line() {
    local l
    for l in "${lines[@]}"; do [[ $l == "$1" ]] && return 0; done
    return 1
}

# The upper-memory rows that are free: free_count, free_sum (bytes of the
# blocks), free_largest (bytes of the largest).
free_upper_blocks() {
    free_count=0 free_sum=0 free_largest=0
    local k
    for k in "${!up_seg[@]}"; do
        if (( up_owner[k] == 0 )); then
            free_count=$((free_count + 1))
            free_sum=$((free_sum + up_bytes[k]))
            (( up_bytes[k] > free_largest )) && free_largest=${up_bytes[k]}
        fi
    done
}

# check_mem_witness LABEL: the report's figures against MEM's, read before
# with read_mem, for the same machine state.
#
# Conventional: DOSBox's MEM is a .COM stub that shrinks its block to 40h
# paragraphs at start and then reports the largest free block, in whole KB.
# Started from the same shell it gets an environment of the same size as
# ZEPLOD's and its PSP in the same block, so its largest free block is
# ZEPLOD's own block (the Available Conventional figure) less those 40h
# paragraphs and the header of the free block after them: 41h paragraphs,
# 1040 bytes. Hence MEM = (Available - 1040) div 1024, exactly.
# Upper memory: MEM allocates the free UMBs one by one and sums their sizes;
# the report counts each free upper block with its 16-byte header. Hence
# MEM's block count = the free upper rows, MEM's total = (UMB Avail - 16 x
# count) div 1024, MEM's largest = (UMB Largest - 16) div 1024.
# Extended: MEM prints DX of XMS function 08h (total free KB) when BL is 0,
# which is the report's XMS Avail, so the two are equal; without that line
# (no driver, or nothing free) the report's Avail is 0 or absent.
# Expanded: MEM prints 16 x BX of EMS function 42h (free 16 KB pages); the
# report's EMS Free line shows page KB x free raw pages, the same for
# 16 KB pages. DOSBox 0.74's EMM does not know function 52h, so the EMS
# section ends on its error line and there is no Free line to compare.
check_mem_witness() {
    local what=$1
    if [[ -n $sum_avail && -n $mem_conv ]]; then
        (( (sum_avail - 1040) / 1024 == mem_conv )) ||
            fail "$what: MEM shows $mem_conv KB free conventional, the report's $sum_avail bytes less 1040 give $(((sum_avail - 1040) / 1024)) KB"
    fi
    free_upper_blocks
    if [[ -n $mem_upper ]]; then
        (( free_count == mem_upper_blocks )) ||
            fail "$what: MEM finds $mem_upper_blocks free upper blocks, the map $free_count"
        if [[ -n $umb_avail ]]; then
            (( (umb_avail - 16 * free_count) / 1024 == mem_upper )) ||
                fail "$what: MEM shows $mem_upper KB free upper memory, the report's UMB Avail $umb_avail gives $(((umb_avail - 16 * free_count) / 1024)) KB"
            (( (umb_largest - 16) / 1024 == mem_upper_largest )) ||
                fail "$what: MEM's largest UMB is $mem_upper_largest KB, the report's UMB Largest $umb_largest"
        else
            fail "$what: MEM shows upper memory, the report has no UMB Memory line"
        fi
    else
        (( free_count == 0 )) || fail "$what: MEM shows no free upper memory, the map $free_count free upper blocks"
    fi
    if [[ -n $mem_ext ]]; then
        [[ $xms_avail == "$mem_ext" ]] ||
            fail "$what: MEM shows $mem_ext KB free extended memory, the report's XMS Avail is '${xms_avail}'"
    else
        [[ -z $xms_avail || $xms_avail == 0 ]] ||
            fail "$what: MEM shows no free extended memory, the report's XMS Avail is $xms_avail"
    fi
    local ems_free
    if find_line '^   Free +[0-9]+ +[0-9]+ +([0-9]+)$'; then
        ems_free=${BASH_REMATCH[1]}
        [[ $ems_free == "${mem_ems-}" ]] ||
            fail "$what: MEM shows '${mem_ems}' KB free expanded memory, the EMS Free line $ems_free"
    fi
}
