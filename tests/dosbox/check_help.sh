#!/usr/bin/env bash
# Runs ZEPLOD.EXE with a help switch in DOSBox and compares its output byte
# for byte with help.golden: the golden's lines end with CR LF on DOS, and
# outside Windows the last line has no line end at all.
#
# usage: check_help.sh RUNNER EXE GOLDEN TAIL [dosbox-run.sh options...]
set -uo pipefail

runner=$1
exe=$2
golden=$3
tail_text=$4
shift 4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$runner" "$@" --tail "$tail_text" "$exe" > "$work/out"
status=$?

LC_ALL=C sed 's/$/\r/' "$golden" | LC_ALL=C head -c -2 > "$work/expected"
failed=0
if [[ $status -ne 0 ]]; then
    echo "FAIL: exit code $status, expected 0" >&2
    failed=1
fi
if ! cmp -s "$work/expected" "$work/out"; then
    echo "FAIL: help text for '$tail_text' differs:" >&2
    diff <(cat -A "$work/expected") <(cat -A "$work/out") >&2
    failed=1
fi
(( failed == 0 )) && echo "ok: help for '$tail_text'"
exit $failed
