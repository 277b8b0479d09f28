#!/usr/bin/env bash
# Runs the packed and the unpacked ZEPLOD.EXE on the same DOSBox machines with
# the same switches and checks that both write the same bytes and end with the
# same exit code: the unpacker must hand the program exactly the start DOS
# would have given it (registers, PSP, command tail, environment, memory).
#
# usage: check_same_report.sh RUNNER PACKED.EXE UNPACKED.EXE
set -uo pipefail
set -f  # a tail such as /? is no file pattern

runner=$1
packed=$2
unpacked=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Both files run under the name ZEPLOD.EXE: the map shows the program's name.
mkdir -p "$work/packed" "$work/unpacked"
cp "$packed" "$work/packed/ZEPLOD.EXE"
cp "$unpacked" "$work/unpacked/ZEPLOD.EXE"

# name | dosbox-run.sh options
machines=(
    "plain|"
    "n|--tail /N"
    "long_pages|--tail /L"
    "no_conversion|--tail /c/n"
    "help|--tail /?"
    "unknown_switch|--tail /Z"
    "dos330|--ver 3.30 --tail /N"
    "dos211|--ver 2.11"
    "bare|--machine hercules --xms false --ems false --umb false --memsize 1"
    "no_ems|--ems false --tail /N"
    "no_umb|--umb false"
    "drdos|--set OS=DRDOS --tail /N"
)

run_form() {
    local form=$1 name=$2 options=$3
    local status
    # shellcheck disable=SC2086  # the options are words
    "$runner" $options "$work/$form/ZEPLOD.EXE" > "$work/$name.$form"
    status=$?
    echo "$status" > "$work/$name.$form.status"
}

for entry in "${machines[@]}"; do
    name=${entry%%|*}
    options=${entry#*|}
    run_form packed "$name" "$options" &
    run_form unpacked "$name" "$options" &
done
wait

failures=0
for entry in "${machines[@]}"; do
    name=${entry%%|*}
    packed_status=$(cat "$work/$name.packed.status")
    unpacked_status=$(cat "$work/$name.unpacked.status")
    if ! cmp -s "$work/$name.packed" "$work/$name.unpacked"; then
        echo "FAIL: $name: the packed and the unpacked EXE wrote different bytes" >&2
        diff <(cat -A "$work/$name.unpacked") <(cat -A "$work/$name.packed") | head -20 >&2
        failures=$((failures + 1))
    elif [[ $packed_status != 0 || $unpacked_status != 0 ]]; then
        echo "FAIL: $name: exit codes $packed_status (packed) and $unpacked_status (unpacked), expected 0" >&2
        failures=$((failures + 1))
    elif [[ ! -s $work/$name.packed ]]; then
        echo "FAIL: $name: no output" >&2
        failures=$((failures + 1))
    fi
done
[[ $failures -eq 0 ]] && echo "packed and unpacked: the same on ${#machines[@]} machines"
exit $((failures > 0))
