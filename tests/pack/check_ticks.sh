#!/usr/bin/env bash
# TICKS.COM, the benchmark's clock: it runs a program with its standard
# output in a file and prints the ticks of the run on a line of its own. The
# file must hold the program's whole report, the line a plausible count (more
# than 0, less than 10 s of 1,193,182 ticks), and a bad command line must be
# refused with exit code 1.
#
# usage: check_ticks.sh RUNNER TICKS.COM ZEPLOD.EXE
set -uo pipefail

runner=$1
ticks=$2
exe=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

line=$("$runner" --copy "$exe" --keep "$work/run" --tail "Z.TXT ZEPLOD.EXE /N" "$ticks")
status=$?
[[ $status -eq 0 ]] || fail "exit code $status"
count=$(tr -d '\r\n' <<< "$line")
[[ $count =~ ^[0-9]+$ ]] && (( count > 0 && count < 11931820 )) || fail "no tick count: '$line'"
[[ -f $work/run/drive/Z.TXT ]] || { fail "no output file"; exit 1; }
[[ $(tail -c 2 "$work/run/drive/Z.TXT" | od -An -tx1 | tr -d ' \n') == 0d0c ]] ||
    fail "the output file holds no whole report ($(wc -c < "$work/run/drive/Z.TXT") bytes)"

"$runner" --tail "Z.TXT" "$ticks" > "$work/usage"
status=$?
[[ $status -eq 1 ]] || fail "no program named: exit code $status, expected 1"
grep -q "usage: TICKS" "$work/usage" || fail "no program named: no usage line"

[[ $failures -eq 0 ]] && echo "TICKS timed a whole report: $count ticks"
exit $((failures > 0))
