#!/usr/bin/env bash
# ZEPCAP.EXE as the README has a user run it, ZEPCAP /N > REPORT.TXT: the
# report goes into the file, the console shows the progress of ZEPCAP.MEM
# and says that the capture was saved, with the files' lengths,
# and the program, its capture and the report together fit on a 360 KB
# floppy (354 clusters of 1 KB once the FAT and root directory have their
# sectors). The capture replays to the same bytes.
#
# usage: check_capture_floppy.sh RUNNER ZEPCAP.EXE ZEPLOD [dosbox-run.sh options...]
set -uo pipefail

runner=$1
exe=$2
zeplod=$3
shift 3
# shellcheck source=tests/dosbox/screen_tool.sh
source "$(dirname "${BASH_SOURCE[0]}")/screen_tool.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
screen=$(dos_tool SCREEN.COM) || exit 2

failed=0
fail() {
    echo "FAIL: $*" >&2
    failed=1
}
"$runner" "$@" --copy "$screen" --after SCREEN --keep "$work/run" --tail /N "$exe" > "$work/report.txt"
status=$?
drive=$work/run/drive
(( status == 0 )) || fail "ZEPCAP.EXE exited with $status"
screen_lines "$drive/AFTER1.TXT" > "$work/screen.txt"
# The progress line, rewritten in place, ends at the whole memory; the
# closing line gives each file's length, which must be the file's.
grep -qx 'ZEPCAP: saving the memory, 1088 of 1088 KB' "$work/screen.txt" ||
    fail "the console shows no progress up to the whole memory: $(grep ZEPCAP "$work/screen.txt")"
saved=$(grep -x 'ZEPCAP: saved ZEPCAP.JSN ([0-9]* bytes) and ZEPCAP.MEM ([0-9]* bytes)' "$work/screen.txt")
[[ -n $saved ]] || fail "the console does not say the capture was saved: $(grep ZEPCAP "$work/screen.txt")"
read -r jsn_said mem_said <<< "$(sed 's/[^0-9]\+/ /g' <<< "$saved")"
[[ ${jsn_said-} == "$(stat -c %s "$drive/ZEPCAP.JSN" 2>/dev/null)" && ${mem_said-} == "$(stat -c %s "$drive/ZEPCAP.MEM" 2>/dev/null)" ]] ||
    fail "the lengths said ($saved) are not the files'"
grep -q 'ZEPCAP:' "$work/report.txt" && fail "a ZEPCAP message went into the report file"

clusters=0
sizes=
for f in "$exe" "$drive/ZEPCAP.JSN" "$drive/ZEPCAP.MEM" "$work/report.txt"; do
    [[ -f $f ]] || { fail "no $(basename "$f")"; continue; }
    bytes=$(stat -c %s "$f")
    clusters=$((clusters + (bytes + 1023) / 1024))
    sizes+=" $(basename "$f") $bytes"
done
(( clusters <= 354 )) || fail "$clusters KB of clusters do not fit on a 360 KB floppy:$sizes"

"$zeplod" --machine "$drive/ZEPCAP.JSN" /N > "$work/replay.txt" 2> "$work/replay.err" < /dev/null ||
    fail "the replay failed: $(cat "$work/replay.err")"
cmp -s "$work/report.txt" "$work/replay.txt" || fail "the replay differs from the report"
(( failed == 0 )) && echo "ok: $clusters of 354 clusters:$sizes; replayed the same"
exit $failed
