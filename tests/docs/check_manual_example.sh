#!/usr/bin/env bash
# The example report of "Reading the report" (docs/reading-the-report.txt,
# between its two lines of = signs) is the report of a committed capture,
# replayed: tests/captures/dosbox-default with /N, written as the manual
# shows it (line ends as plain new lines, a form feed as <FF>, no trailing
# blanks). When the report changes, the example and its notes must follow.
#
# usage: check_manual_example.sh ZEPLOD REPO
set -uo pipefail

zeplod=$1
repo=$2
manual=$repo/docs/reading-the-report.txt
frame='=============================================================================='

shown=$(awk -v f="$frame" '$0 == f { n++; next } n == 1' "$manual")
replayed=$("$zeplod" --machine "$repo/tests/captures/dosbox-default.json" /N |
    LC_ALL=C tr -d '\r' | LC_ALL=C sed 's/\f/<FF>/; s/ *$//')
if [[ -z $shown || $shown != "$replayed" ]]; then
    echo "FAIL: the manual's example is not the replayed report:" >&2
    diff <(printf '%s\n' "$shown") <(printf '%s\n' "$replayed") >&2
    exit 1
fi
echo "ok: the manual's example is the replay of dosbox-default /N ($(wc -l <<< "$shown") lines)"
