#!/usr/bin/env bash
# Captures a DOSBox machine with ZEPCAP.EXE (standard output redirected to a
# file, so no key is needed), replays the capture with the Linux zeplod and
# the same switches, and compares the two reports byte for byte.
#
# usage: check_capture.sh RUNNER ZEPCAP.EXE ZEPLOD TAIL [dosbox-run.sh options...]
#        TAIL is the command tail, e.g. "/N", or "" for none.
set -uo pipefail

runner=$1
exe=$2
zeplod=$3
tail_text=$4
shift 4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$runner" "$@" --keep "$work/run" --tail "$tail_text" "$exe" > "$work/dos.out"
dos_status=$?
drive=$work/run/drive
if [[ $dos_status -ne 0 ]]; then
    echo "FAIL: ZEPCAP.EXE exited with $dos_status" >&2
    tail -c 400 "$work/dos.out" >&2
    exit 1
fi
for f in ZEPCAP.JSN ZEPCAP.MEM; do
    [[ -f $drive/$f ]] || { echo "FAIL: ZEPCAP.EXE left no $f" >&2; exit 1; }
done

read -r -a switches <<< "$tail_text"
"$zeplod" --machine "$drive/ZEPCAP.JSN" ${switches[@]+"${switches[@]}"} > "$work/replay.out" 2> "$work/replay.err" < /dev/null
replay_status=$?

failed=0
if [[ $replay_status -ne $dos_status ]]; then
    echo "FAIL: the replay exited with $replay_status, the capture run with $dos_status" >&2
    cat "$work/replay.err" >&2
    failed=1
fi
if ! cmp -s "$work/dos.out" "$work/replay.out"; then
    # cmp names the first differing line; both sides of it are shown with
    # their control characters visible.
    line=$(cmp "$work/dos.out" "$work/replay.out" 2>&1 | sed -n 's/.*line \([0-9]*\).*/\1/p')
    line=${line:-1}
    echo "FAIL: the replay differs from the DOS report ('$tail_text' $*) at line $line:" >&2
    echo "  DOS:    $(sed -n "${line}p" "$work/dos.out" | cat -A)" >&2
    echo "  replay: $(sed -n "${line}p" "$work/replay.out" | cat -A)" >&2
    echo "  ($(wc -c < "$work/dos.out") bytes from DOS, $(wc -c < "$work/replay.out") from the replay)" >&2
    failed=1
fi
(( failed == 0 )) && echo "ok: '$tail_text' $*: $(wc -c < "$work/dos.out") bytes, $(grep -c '"int"\|"xms"' "$drive/ZEPCAP.JSN") calls, replayed the same"
exit $failed
