#!/usr/bin/env bash
# The report leaves the machine as it found it: in one DOSBox session the UMB
# link state and DOSBox's MEM are read, ZEPLOD /N runs twice, and MEM and the
# link state are read again. Both reports must be the same, byte for byte,
# above all in the XMS free memory and handles (the probe block is freed),
# the HMA answers, the UMB lines and the free conventional memory; MEM and
# the link state must be the same after as before, and MEM must agree with
# each report (see check_mem_witness).
#
# usage: check_twice.sh RUNNER EXE link=0|1 -- [dosbox-run.sh options]
#   link  the UMB link state the session starts with: 1 runs LINKON.COM
#         first (DOSBox starts unlinked)
# shellcheck source=tests/dosbox/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

before=()
[[ ${expect[link]} == 1 ]] && before=(--before LINKON)
n=$((${#before[@]} / 2))
before+=(--before UMBLINK --before MEM --before "$dos_exe /N")
session twice ${before[@]+"${before[@]}"} --after MEM --after UMBLINK || finish "$dos_exe did not run"
drive=$work/twice/drive
link_before=$drive/BEFORE$((n + 1)).TXT mem_before=$drive/BEFORE$((n + 2)).TXT
first=$drive/BEFORE$((n + 3)).TXT second=$drive/OUT.TXT
mem_after=$drive/AFTER1.TXT link_after=$drive/AFTER2.TXT
shown_files+=("$first" "$mem_before" "$mem_after")

[[ $(cat "$link_before" 2>/dev/null) == "${expect[link]}" ]] ||
    fail "UMB link state '$(cat "$link_before" 2>/dev/null)' before the runs, expected ${expect[link]}"
[[ $(cat "$link_after" 2>/dev/null) == "${expect[link]}" ]] ||
    fail "UMB link state '$(cat "$link_after" 2>/dev/null)' after the runs, expected ${expect[link]} as before"
cmp -s "$mem_before" "$mem_after" || fail "MEM after the runs differs from MEM before them"

# The lines that would show something left taken or switched, by name.
watched=(
    '^   XMS Free Memory Handles'
    '^   XMS Memory  \(Total-Used-Avail-Largest\)'
    '^       HMA = '
    '^       A20 = '
    '^       UMB = '
    '^   UMB Memory  \(Total-Used-Avail-Largest\)'
    '^   Available Conventional \(CNV\) Memory')
read_report "$first"
first_lines=("${lines[@]}")
read_summary
read_mem "$mem_before"
check_mem_witness "MEM before the first run"
read_report "$second"
read_summary
read_mem "$mem_after"
check_mem_witness "MEM after the second run"
for pattern in "${watched[@]}"; do
    a=() b=()
    for l in "${first_lines[@]}"; do [[ $l =~ $pattern ]] && a+=("$l"); done
    for l in "${lines[@]}"; do [[ $l =~ $pattern ]] && b+=("$l"); done
    (( ${#a[@]} > 0 )) || fail "no line '$pattern' in the first report"
    [[ "${a[*]}" == "${b[*]}" ]] || fail "the second run changed '${a[*]}' to '${b[*]}'"
done
cmp -s "$first" "$second" || {
    fail "the two reports differ:"
    diff <(tr -d '\r' < "$first") <(tr -d '\r' < "$second") >&2
}
finish "two runs alike, link state ${expect[link]} kept, MEM unchanged"
