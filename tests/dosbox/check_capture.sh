#!/usr/bin/env bash
# Captures a DOSBox machine with ZEPCAP.EXE (standard output redirected to a
# file, so no key is needed), replays the capture with the Linux zeplod and
# the same switches, and compares the two reports byte for byte. Several
# tails run one after the other in one session, each capture in a folder of
# its own; each is checked as if it had had the machine to itself.
#
# usage: check_capture.sh RUNNER ZEPCAP.EXE ZEPLOD TAIL... -- [dosbox-run.sh options...]
#        TAIL is a command tail, e.g. "/N", or '' (those two quotes) for none.
set -uo pipefail

runner=$1
exe=$2
zeplod=$3
shift 3
tails=()
while [[ $# -gt 0 && $1 != -- ]]; do
    if [[ $1 == "''" ]]; then tails+=(""); else tails+=("$1"); fi
    shift
done
[[ ${1-} == -- ]] && shift
options=("$@")
(( ${#tails[@]} > 0 )) || { echo "check_capture.sh: no tail given" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

tail_options=(--tail "${tails[0]}")
if (( ${#tails[@]} > 1 )); then
    # Several tails run in C:\R1, C:\R2, ...; a single one in the root of C:.
    tail_options=()
    for t in "${tails[@]}"; do
        tail_options+=(--run-tail "$t")
    done
fi
"$runner" ${options[@]+"${options[@]}"} --keep "$work/run" --timeout 90 "${tail_options[@]}" "$exe" > "$work/dos.out"
runner_status=$?

failed=0
# check_one TAIL DRIVE_FOLDER DOS_STATUS DOS_OUTPUT: one capture against its replay.
check_one() {
    local tail_text=$1 drive=$2 dos_status=$3 dos_out=$4
    if [[ $dos_status -ne 0 ]]; then
        echo "FAIL: ZEPCAP.EXE '$tail_text' exited with $dos_status" >&2
        tail -c 400 "$dos_out" >&2
        failed=1
        return
    fi
    local f
    for f in ZEPCAP.JSN ZEPCAP.MEM; do
        [[ -f $drive/$f ]] || { echo "FAIL: ZEPCAP.EXE '$tail_text' left no $f" >&2; failed=1; return; }
    done

    local switches=()
    read -r -a switches <<< "$tail_text"
    "$zeplod" --machine "$drive/ZEPCAP.JSN" ${switches[@]+"${switches[@]}"} > "$work/replay.out" 2> "$work/replay.err" < /dev/null
    local replay_status=$?

    local this_failed=0
    if [[ $replay_status -ne $dos_status ]]; then
        echo "FAIL: the replay exited with $replay_status, the capture run with $dos_status" >&2
        cat "$work/replay.err" >&2
        this_failed=1
    fi
    if ! cmp -s "$dos_out" "$work/replay.out"; then
        # cmp names the first differing line; both sides of it are shown with
        # their control characters visible.
        local line
        line=$(cmp "$dos_out" "$work/replay.out" 2>&1 | sed -n 's/.*line \([0-9]*\).*/\1/p')
        line=${line:-1}
        echo "FAIL: the replay differs from the DOS report ('$tail_text' ${options[*]}) at line $line:" >&2
        echo "  DOS:    $(sed -n "${line}p" "$dos_out" | cat -A)" >&2
        echo "  replay: $(sed -n "${line}p" "$work/replay.out" | cat -A)" >&2
        echo "  ($(wc -c < "$dos_out") bytes from DOS, $(wc -c < "$work/replay.out") from the replay)" >&2
        this_failed=1
    fi
    (( this_failed == 0 )) && echo "ok: '$tail_text' ${options[*]}: $(wc -c < "$dos_out") bytes, $(grep -c '"int"\|"xms"' "$drive/ZEPCAP.JSN") calls, replayed the same"
    (( this_failed == 0 )) || failed=1
}

if (( ${#tails[@]} == 1 )); then
    check_one "${tails[0]}" "$work/run/drive" "$runner_status" "$work/dos.out"
else
    if [[ $runner_status -ne 0 ]]; then
        echo "FAIL: the session exited with $runner_status" >&2
        exit 1
    fi
    for ((i = 1; i <= ${#tails[@]}; i++)); do
        drive=$work/run/drive/R$i
        check_one "${tails[i - 1]}" "$drive" "$(tr -dc '0-9' < "$drive/RC.TXT")" "$drive/OUT.TXT"
    done
fi
exit $failed
