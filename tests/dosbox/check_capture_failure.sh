#!/usr/bin/env bash
# Runs ZEPCAP.EXE in DOSBox where it cannot make its capture and checks that
# it still prints the report, says why on one line on the console (standard
# error) while standard output, a file, holds the report alone, exits with
# 5 and leaves no capture behind.
#
# usage: check_capture_failure.sh RUNNER ZEPCAP.EXE CASE
#   CASE  ZEPCAP.MEM or ZEPCAP.JSN: a directory of that name is made first;
#         overflow: the program's record of calls is too small (a test build)
set -uo pipefail

runner=$1
exe=$2
case_name=$3

# shellcheck source=tests/dosbox/screen_tool.sh
source "$(dirname "${BASH_SOURCE[0]}")/screen_tool.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
screen=$(dos_tool SCREEN.COM) || exit 2
options=(--copy "$screen" --after SCREEN)
case $case_name in
    overflow)
        expected='^ZEPCAP: ZEPCAP\.JSN not written: the record of calls needs more than its [0-9]+ bytes; no capture made$'
        ;;
    *)
        options+=(--before "MD $case_name")
        expected="^ZEPCAP: ${case_name//./\\.} not written: DOS error [0-9A-F]{2}h; no capture made$"
        ;;
esac
"$runner" "${options[@]+"${options[@]}"}" --keep "$work/run" --tail /N "$exe" > "$work/out"
status=$?
drive=$work/run/drive

failed=0
fail() {
    echo "FAIL: $*" >&2
    failed=1
}
[[ $status -eq 5 ]] || fail "exit code $status, expected 5"
head -n 1 "$work/out" | grep -q '^  MCB     Owner' || fail "no report before the message"
# The report file ends as the report does, with CR and a form feed; the
# message stands on the screen.
[[ $(tail -c 2 "$work/out" | od -An -tx1 | tr -d ' ') == 0d0c ]] ||
    fail "the report file does not end with the report: '$(tail -c 80 "$work/out" | cat -A)'"
# A message longer than the screen's 80 columns goes on in the next row;
# the last message counts (the progress of ZEPCAP.MEM may stand above it).
last=$(screen_lines "$drive/AFTER1.TXT" | awk '/^ZEPCAP: /{ m = $0; if (length($0) == 80) { getline; m = m $0 } } END { print m }')
[[ $last =~ $expected ]] || fail "the screen's message: '$last'"
for f in ZEPCAP.JSN ZEPCAP.MEM; do
    [[ $f == "$case_name" || ! -e $drive/$f ]] || fail "$f left behind"
done
(( failed == 0 )) && echo "ok: $case_name: the report, and on the console '$last'"
exit $failed
