#!/usr/bin/env bash
# Checks that ZEPLOD.EXE loads and runs in the memory its MZ header asks for,
# and no more: with HOLDMEM.COM resident and keeping the rest, DOSBox gets
# exactly the free paragraphs the program needs (its block, the header of its
# environment block and the environment), then one paragraph fewer. With
# enough it must print the whole report; with too little DOS must refuse to
# load it and go on (a command after it still runs). It must also run with
# LIMIT_BYTES free, the limit the build holds the header to.
#
# DOSBox sizes an EXE's image by whole 512-byte pages, ignoring the byte count
# of the last page; the program's block is that image, the minimum allocation
# and the 256-byte PSP.
#
# usage: check_load_memory.sh RUNNER HOLDMEM.COM EXE LIMIT_BYTES
set -uo pipefail

runner=$1
holdmem=$2
exe=$3
limit_bytes=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$exe" "$work/ZEPLOD.EXE"     # the name the report shows
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# shellcheck source=scripts/mz-header.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/mz-header.sh"
read_mz_header "$exe" || { fail "$exe has no MZ header"; exit 1; }
program_par=$mz_block_par
exact_bytes=$((mz_image_bytes + mz_min_par * 16 + 256))
echo "header: $exact_bytes bytes to load (as DOSBox counts pages: $((program_par * 16)))"
(( exact_bytes <= limit_bytes )) || fail "the header asks for $exact_bytes bytes, more than $limit_bytes"

# The environment block DOS builds for the program, as the report itself
# measures it ("+ Current Environment  128 bytes").
env_bytes=$("$runner" --tail /N "$work/ZEPLOD.EXE" | LC_ALL=C sed -n 's/^ *+ Current Environment *\([0-9]*\) bytes.*/\1/p')
[[ -n $env_bytes ]] || { fail "no environment line in a plain run"; exit 1; }
needed_par=$(( program_par + 1 + env_bytes / 16 ))

# run_with PARAGRAPHS: the report ZEPLOD /N printed with that much memory
# free; sets ran_after when the command after it ran.
run_with() {
    "$runner" --copy "$holdmem" --before "HOLDMEM $1" --after "ECHO ALIVE" --after-log "$work/after" \
        --tail /N "$work/ZEPLOD.EXE" > "$work/out"
    status=$?
    grep -q ALIVE "$work/after" 2>/dev/null && ran_after=1 || ran_after=0
}

whole_report() {
    # The last line is the conventional total ("Total ... bytes (...k)"),
    # after the missing-driver notes when a driver is missing.
    LC_ALL=C grep -q $'^ *Total  *[0-9]* bytes  ([0-9]*\\.[0-9]k)' "$work/out" &&
        [[ $(tail -c 2 "$work/out" | od -An -tx1 | tr -d ' \n') == 0d0c ]]
}

run_with "$needed_par"
[[ $status -eq 0 ]] || fail "with $needed_par paragraphs free: exit code $status"
whole_report || fail "with $needed_par paragraphs free: no whole report ($(wc -c < "$work/out") bytes)"

run_with $(( needed_par - 1 ))
[[ -s $work/out ]] && fail "with $((needed_par - 1)) paragraphs free the program ran; it needs $needed_par"
[[ $ran_after -eq 1 ]] || fail "with $((needed_par - 1)) paragraphs free DOS did not go on after refusing the program"

run_with $(( limit_bytes / 16 ))
whole_report || fail "with $limit_bytes bytes free: no whole report"

[[ $failures -eq 0 ]] && echo "runs in $needed_par paragraphs ($((needed_par * 16)) bytes, environment $env_bytes), refused in one fewer"
exit $((failures > 0))
