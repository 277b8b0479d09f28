#!/usr/bin/env bash
# The memory map in DOSBox against DOSBox's own chain: every block from the
# first memory control block up to the top of conventional memory and on
# through upper memory, in order, each starting where the one before it ends,
# up to the end of DOSBox's upper memory; the upper walk ends by finding the
# end of the chain and the report reaches its summary. LH TSR560 leaves
# blocks of known sizes (its environment goes high when DOSBox has UMBs), and
# DOSBox's MEM, run right before ZEPLOD, is the second witness.
#
# usage: check_map.sh RUNNER EXE umb=0|1 [umb_end=SEGMENT] -- [dosbox-run.sh options]
#   umb_end  the segment just past DOSBox's upper memory: E000 with EMS (the
#            page frame starts there), F000 without (the ROM BIOS)
# shellcheck source=tests/dosbox/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

session map --before "LH TSR560" --before MEM || finish "$dos_exe did not run"
shown_files+=("$work/map/drive/BEFORE2.TXT")
read_report "$work/map/drive/OUT.TXT"
read_summary
read_mem "$work/map/drive/BEFORE2.TXT"

# Conventional memory: one unbroken chain from the first block to the top,
# which DOSBox's BIOS puts at 640 KB (A000h); DOSBox keeps the last paragraph
# below it, 9FFFh, for the header that links to upper memory.
next=$first_mcb
for k in "${!cnv_seg[@]}"; do
    (( cnv_seg[k] == next )) ||
        fail "conventional row $(hex4 "${cnv_seg[k]}") starts elsewhere than $(hex4 $next), where the block before ends"
    (( cnv_bytes[k] % 16 == 0 )) || fail "conventional row $(hex4 "${cnv_seg[k]}"): ${cnv_bytes[k]} bytes is no number of paragraphs"
    next=$((cnv_seg[k] + cnv_bytes[k] / 16 + 1))
done
(( next == top )) || fail "the conventional chain ends at $(hex4 $next), the top of memory is $(hex4 $top)"
(( top == 0x9FFF || top == 0xA000 )) || fail "top of conventional memory $(hex4 $top), DOSBox has 640 KB"

# Upper memory: the chain goes on from the header at the top of conventional
# memory (shown as A000) to the end of DOSBox's upper memory, in order.
if [[ ${expect[umb]} == 1 ]]; then
    (( ${#up_seg[@]} >= 2 )) || fail "${#up_seg[@]} upper-memory rows, DOSBox's chain has at least the link block and one UMB"
    next=$top
    for k in "${!up_seg[@]}"; do
        (( up_seg[k] == next )) ||
            fail "upper row shown as $(hex4 "${up_label_seg[k]}") stands elsewhere than $(hex4 $next), where the block before ends"
        (( k == 0 || up_label_seg[k] > up_label_seg[k - 1] )) || fail "upper row $(hex4 "${up_label_seg[k]}") is out of order"
        next=$((up_seg[k] + up_bytes[k] / 16 + 1))
    done
    end=$((16#${expect[umb_end]}))
    (( next == end )) || fail "the upper chain ends at $(hex4 $next), DOSBox's upper memory at $(hex4 $end)"
    [[ ${lines[map_end]-x} == "" ]] || fail "no empty row where the upper walk finds the end of the chain: '${lines[map_end]-}'"
    resident_high=0
    for k in "${!up_seg[@]}"; do [[ ${up_text[k]} == "    TSR560.COM" ]] && resident_high=1; done
    (( resident_high )) || fail "no block of TSR560.COM in upper memory after LH"

    # The summary's UMB figures are the upper memory blocks with their
    # headers: not the first row, DOS's block over video memory and ROMs
    # (its header is the link block below the top), nor a reserved row.
    free_upper_blocks
    sum=0
    for k in "${!up_seg[@]}"; do
        (( k > 0 )) || continue
        case ${up_label[k]} in Reserved*|"System ROM"*|"Page Frame"*) continue ;; esac
        sum=$((sum + up_bytes[k] + 16))
    done
    [[ $umb_total == "$sum" && $umb_avail == $((free_sum + 16 * free_count)) &&
       $umb_largest == $((free_largest + 16)) && $umb_used == $((umb_total - umb_avail)) ]] ||
        fail "UMB Memory line $umb_total - $umb_used - $umb_avail - $umb_largest; the upper rows give $sum total, $((free_sum + 16 * free_count)) free, $((free_largest + 16)) largest"
else
    (( ${#up_seg[@]} == 0 )) || fail "${#up_seg[@]} upper-memory rows without UMBs"
    [[ -z $umb_total ]] || fail "a UMB Memory line without UMBs"
fi

# The resident program: its 23h-paragraph PSP block and its environment.
tsr=0 env=0
for k in "${!cnv_seg[@]}"; do
    [[ ${cnv_label[k]} == "TSR        " && ${cnv_text[k]} == "    TSR560.COM" && ${cnv_bytes[k]} == 560 ]] && tsr=1
done
for k in "${!cnv_seg[@]}"; do [[ ${cnv_label[k]} == Environment && ${cnv_text[k]} == "    TSR560.COM" ]] && env=1; done
for k in "${!up_seg[@]}"; do [[ ${up_label[k]} == Environment && ${up_text[k]} == "    TSR560.COM" ]] && env=1; done
(( tsr )) || fail "no TSR row of 560 bytes for TSR560.COM"
(( env )) || fail "no Environment row for TSR560.COM"

[[ -n $sum_avail ]] || fail "the report does not reach its summary"
check_mem_witness "LH TSR560, then MEM"
finish "${#cnv_seg[@]} conventional and ${#up_seg[@]} upper rows, top $(hex4 $top)"
