#!/usr/bin/env bash
# The stack's guard: ZEPGUARD.EXE is ZEPLOD.EXE with all of its stack but the
# top 256 bytes taken as the guard, so every run goes deeper than that. It
# must print the same report as ZEPLOD.EXE and end with exit code 6, where
# ZEPLOD.EXE, whose runs stay above its guard, ends with 0. Both are run under
# the name ZEPLOD.EXE (the map shows it).
#
# usage: check_stack_guard.sh RUNNER ZEPLOD.EXE ZEPGUARD.EXE
set -uo pipefail
set -f

runner=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/plain" "$work/guard"
cp "$2" "$work/plain/ZEPLOD.EXE"
cp "$3" "$work/guard/ZEPLOD.EXE"
failures=0

# tail | dosbox-run.sh options
for entry in "/N|" "/N|--ver 2.11 --xms false --ems false --umb false" "/?|"; do
    tail_text=${entry%%|*}
    # shellcheck disable=SC2206  # the options are words
    options=(${entry#*|})
    "$runner" --tail "$tail_text" "${options[@]}" "$work/plain/ZEPLOD.EXE" > "$work/plain.out"
    plain=$?
    "$runner" --tail "$tail_text" "${options[@]}" "$work/guard/ZEPLOD.EXE" > "$work/guard.out"
    guard=$?
    what="$tail_text ${options[*]}"
    [[ $plain -eq 0 ]] || { echo "FAIL ($what): ZEPLOD.EXE ended with $plain, expected 0"; failures=$((failures + 1)); }
    [[ $guard -eq 6 ]] || { echo "FAIL ($what): the guard's run ended with $guard, expected 6"; failures=$((failures + 1)); }
    cmp -s "$work/plain.out" "$work/guard.out" ||
        { echo "FAIL ($what): the reports differ"; failures=$((failures + 1)); }
done
[[ $failures -eq 0 ]] && echo "the guard is checked at the exit; the stack stays above it"
exit $((failures > 0))
