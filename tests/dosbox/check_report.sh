#!/usr/bin/env bash
# Runs ZEPLOD.EXE /n in DOSBox and checks the memory map it prints: the page
# header, the four rows below the first memory control block, a conventional
# chain whose every row starts where the one before it ends and that reaches
# the top of conventional memory, and the program's own row with its command
# tail upper-cased in the PSP.
#
# usage: check_report.sh RUNNER EXE [dosbox-run.sh options...]
set -uo pipefail

runner=$1
exe=$2
shift 2

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$runner" "$@" --tail /n "$exe" > "$out"
status=$?
[[ $status -eq 0 ]] || fail "exit code $status, expected 0"
[[ -s $out ]] || { fail "no output"; exit 1; }

# Every line ends with CR LF; the report itself ends with CR (and, as the
# output is redirected, a form feed) without a line feed.
if LC_ALL=C grep -q $'[^\r]$' <(LC_ALL=C sed '$d' "$out") || LC_ALL=C grep -q $'^$' <(LC_ALL=C sed '$d' "$out"); then
    fail "a line does not end with CR LF"
fi

[[ $(tail -c 2 "$out" | od -An -tx1 | tr -d ' \n') == 0d0c ]] || fail "the output does not end with CR and form feed"

mapfile -t lines < <(LC_ALL=C sed 's/\r$//' "$out")

expect_line() {
    local n=$1 expected=$2
    [[ ${lines[n]-} == "$expected" ]] || fail "line $((n + 1)): got '${lines[n]-}', expected '$expected'"
}

expect_line 0 "  MCB     Owner    Size    Parent  (ZepLod v 2.71, Spring 94) - Page 1"
expect_line 1 "Segment  Segment  Bytes   Segment     Type       Owner Name - Cmd Line"
expect_line 2 "-------  ------- -------  ------- -------------  ----------------------"
expect_line 3 "  N/A     0000     1024     N/A   Vector Table   INTERRUPTS"
expect_line 4 "  N/A     0040      256     N/A   System Data    ROM BIOS"
expect_line 5 "  N/A     0050      512     N/A   System Data    MS-DOS"

# The fourth row runs from 0070h to the first memory control block.
first_mcb=
if [[ ${lines[6]-} =~ ^\ \ N/A\ {5}0070\ +([0-9]+)\ {5}N/A\ {3}Code/Data\ {6}MS-DOS/Devices-Tables$ ]]; then
    bytes=${BASH_REMATCH[1]}
    expect_line 6 "$(printf '  N/A%9s%9s%8s   Code/Data      MS-DOS/Devices-Tables' 0070 "$bytes" N/A)"
    (( bytes % 16 == 0 )) || fail "DOS area of $bytes bytes is no whole number of paragraphs"
    first_mcb=$((0x70 + bytes / 16))
else
    fail "line 7: got '${lines[6]-}', expected the DOS code and data row"
fi

# Block rows: segment, owner, bytes, parent, then the type from column 34.
row_pattern='^ ([0-9A-F]{4})     ([0-9A-F]{4}) +([0-9]+) +([0-9A-F]{4}|N/A)   [^ ]'
marker_pattern='^ ([0-9A-F]{4})   =======Last Conventional \(CNV\) Memory Segment=======$'

next=$first_mcb
rows=0
own_row=0
i=7
while (( i < ${#lines[@]} )) && [[ ${lines[i]} =~ $row_pattern ]]; do
    segment=$((16#${BASH_REMATCH[1]}))
    size=${BASH_REMATCH[3]}
    if [[ -n $next ]] && (( segment != next )); then
        fail "row $((i + 1)) starts at $(printf %04X $segment), the block before ends at $(printf %04X $next)"
    fi
    (( size % 16 == 0 )) || fail "row $((i + 1)): $size bytes is no whole number of paragraphs"
    next=$((segment + size / 16 + 1))
    [[ ${lines[i]} == *"Current Pgm    ZEPLOD.EXE /N" || ${lines[i]} == *"Current Pgm    [Unknown]   /N" ]] && own_row=1
    rows=$((rows + 1))
    i=$((i + 1))
done
(( rows >= 2 )) || fail "only $rows block rows in conventional memory"
(( own_row )) || fail "no row for the program itself with its tail upper-cased to /N"

if [[ ${lines[i]-} =~ $marker_pattern ]]; then
    top=$((16#${BASH_REMATCH[1]} + 1))
    (( next == top )) || fail "the conventional chain ends at $(printf %04X $next), the top of memory is $(printf %04X $top)"
    (( top >= 0x9000 )) || fail "top of conventional memory $(printf %04X $top) is implausibly low"
else
    fail "line $((i + 1)): got '${lines[i]-}', expected the end of conventional memory"
fi

# Upper-memory rows follow in increasing order.
previous=0
i=$((i + 1))
while (( i < ${#lines[@]} )) && [[ ${lines[i]} =~ $row_pattern ]]; do
    segment=$((16#${BASH_REMATCH[1]}))
    (( segment > previous )) || fail "upper-memory row $((i + 1)) is out of order"
    previous=$segment
    i=$((i + 1))
done

if (( failures > 0 )); then
    echo "--- output ---" >&2
    cat "$out" >&2
    exit 1
fi
echo "ok: $rows conventional rows, top of memory $(printf %04X "$top")"
