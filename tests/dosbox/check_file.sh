#!/usr/bin/env bash
# The whole report redirected to a file in DOSBox, paged (no switch) and with
# /N, one after the other in one session after DOSBox's MEM: the frame of
# each file (page header first, CR LF line ends, the padded page end and the
# form feeds where the pager puts them, the summary lines in their order, the
# last line left open before CR and form feed), the summary figures against
# the map, and the figures against MEM's (see check_mem_witness).
#
# usage: check_file.sh RUNNER EXE xms=0|1 ems=0|1 umb=0|1 [page_length=N] -- [dosbox-run.sh options]
#   page_length  lines per page: the BIOS's rows less one, 24 on DOSBox's
#                80x25 screen
# shellcheck source=tests/dosbox/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

page_length=${expect[page_length]-24}
xms=${expect[xms]} ems=${expect[ems]} umb=${expect[umb]}

session file --before MEM --before "$dos_exe" || finish "$dos_exe did not run"
drive=$work/file/drive
shown_files+=("$drive/BEFORE1.TXT" "$drive/BEFORE2.TXT")

# check_frame FILE PAUSING: the frame of one report file.
check_frame() {
    local file=$1 pausing=$2 what
    what="$(basename "$file")"
    read_report "$file"
    local n=${#lines[@]} k

    # Line ends: CR LF everywhere but after the last line, which the run
    # ends with CR and a form feed; a form feed line is CR FF CR LF.
    LC_ALL=C sed '$d' "$file" | LC_ALL=C grep -q -v $'\r$' && fail "$what: a line does not end with CR LF"
    [[ $(tail -c 2 "$file" | od -An -tx1 | tr -d ' \n') == 0d0c ]] || fail "$what: does not end with CR and form feed"
    local ff=()
    for ((k = 0; k < n - 1; k++)); do
        if [[ ${lines[k]} == $'\r\f' ]]; then
            ff+=("$k")
        elif [[ ${lines[k]} == *[$'\r\f']* ]]; then
            fail "$what: line $((k + 1)) holds a stray CR or form feed"
        fi
    done
    local last=${lines[n - 1]}
    [[ ${last%$'\r\f'} != *[$'\r\f']* ]] || fail "$what: the last line holds a stray CR or form feed"

    [[ ${lines[0]} == "  MCB     Owner    Size    Parent  (ZepLod v 2.71, Spring 94) - Page 1" &&
       ${lines[1]} == "Segment  Segment  Bytes   Segment     Type       Owner Name - Cmd Line" &&
       ${lines[2]} == "-------  ------- -------  ------- -------------  ----------------------" ]] ||
        fail "$what: does not begin with the page header of page 1"

    # Form feeds: paged with EMS, the EMS section starts its own page right
    # after the map (the empty line of the chain end, with UMBs, and the
    # empty line that ends the map), unpadded; then, in every case, the page
    # before the XMS section or UMB heading is padded to the page length.
    local expected_ff=1 start=0
    (( pausing && ems )) && expected_ff=2
    if (( ${#ff[@]} != expected_ff )); then
        fail "$what: ${#ff[@]} form feed lines, expected $expected_ff"
    else
        if (( expected_ff == 2 )); then
            (( ff[0] == map_end + umb + 1 )) ||
                fail "$what: the EMS page starts at line $((ff[0] + 1)), the map ends at line $((map_end + umb + 1))"
            start=$((ff[0] + 1))
        fi
        (( ff[expected_ff - 1] - start == page_length )) ||
            fail "$what: the page before the XMS/UMB part holds $((ff[expected_ff - 1] - start)) lines, expected $page_length"
        for ((k = ff[expected_ff - 1] - 1; k >= start && ${#lines[k]} == 0; k--)); do :; done
        (( k > start )) || fail "$what: the padded page is empty"
    fi
    local after=$((${ff[${#ff[@]} - 1]:-0} + 1))
    if (( xms )); then
        local page=
        if (( pausing )); then
            # The EMS status lines, when printed, take a page number too.
            page=" - Page 2"
            find_line '^ *EMS Ver\.' && page=" - Page 3"
        fi
        [[ ${lines[after]} =~ ^\ \ \ XMS\ Ver\.\ .*\ -\ XMM\ Control\ Vector\ [0-9A-F]{4}:[0-9A-F]{4}(.*)$ &&
           ${BASH_REMATCH[1]} == "$page" ]] ||
            fail "$what: line $((after + 1)) is not the XMS title${page:+ with$page}: '${lines[after]}'"
    else
        [[ ${lines[after]} == "" && ${lines[after + 1]} == "           CNV  -  UMB  Memory Summary Information" ]] ||
            fail "$what: no UMB heading after the form feed"
    fi

    # The summary lines, in order, from the List of Lists line to the end.
    local seq=(
        '^       DOS List of Lists Location        (HMA|ROM|UMB|CNV) - [0-9A-F]{4}$'
        '^       SHELL Location                    (HMA|ROM|UMB|CNV) - [0-9A-F]{4} - \[[A-Z0-9]+\] *$'
        '^       DOS Location  \(Disk Buffers\)      .+$')
    find_line '^       DOS HMA Usage               ' && seq+=('^       DOS HMA Usage               ')
    seq+=('^$')
    (( xms )) && seq+=('^   XMS Free Memory Handles {16}[ 0-9]{6}$'
                       '^   XMS Memory  \(Total-Used-Avail-Largest\) [ 0-9]{6}k - [ 0-9]{6}k - [ 0-9]{6}k - [ 0-9]{6}k$')
    (( umb )) && seq+=('^   UMB Memory  \(Total-Used-Avail-Largest\) [ 0-9]{6}  - [ 0-9]{6}  - [ 0-9]{6}  - [ 0-9]{6}$'
                       '^   Std Extended Memory \(Total-Used-Avail\) [ 0-9]{6}k - [ 0-9]{6}k - [ 0-9]{6}k$')
    seq+=('^$'
          '^   Available Conventional \(CNV\) Memory [ 0-9]{7} bytes$'
          '^           \+ Current Environment       [ 0-9]{7} bytes$'
          '^ {27}Total       [ 0-9]{7} bytes  \([0-9]+\.[0-9]k\)')
    if (( xms && ems )); then
        seq[${#seq[@]} - 1]+=$'\r\f$'
    else
        seq[${#seq[@]} - 1]+='$'
        (( ems )) || seq+=("^  NO EMS driver found$( (( xms )) && printf '\r\f')\$")
        (( xms )) || seq+=($'^  NO XMS driver found\r\f$')
    fi
    if find_line "${seq[0]}"; then
        (( found + ${#seq[@]} == n )) ||
            fail "$what: the summary from line $((found + 1)) has $((n - found)) lines, expected ${#seq[@]}"
        for k in "${!seq[@]}"; do
            [[ ${lines[found + k]-} =~ ${seq[k]} ]] ||
                fail "$what: summary line $((found + k + 1)) '${lines[found + k]-}' does not match '${seq[k]}'"
        done
    else
        fail "$what: no DOS List of Lists Location line"
    fi
}

check_frame "$drive/BEFORE2.TXT" 1
paged_summary=("${lines[@]:found}")
check_frame "$drive/OUT.TXT" 0
(( found >= 0 )) && [[ "${lines[*]:found}" == "${paged_summary[*]}" ]] ||
    fail "the summary with /N differs from the paged one before it"

# The summary's figures against the map: the available memory runs from the
# last conventional block's header to the top less that header, the
# environment is the program's own environment block, and the total is
# both with the header, in tenths of a KB.
read_summary
last_cnv=${cnv_seg[${#cnv_seg[@]} - 1]}
[[ $sum_avail == $(((top - last_cnv) * 16 - 16)) ]] ||
    fail "Available Conventional $sum_avail, the last conventional block $(hex4 $last_cnv) to the top $(hex4 $top) gives $(((top - last_cnv) * 16 - 16))"
[[ $sum_env == "$own_env_bytes" ]] || fail "Current Environment $sum_env, the program's environment row has ${own_env_bytes:-no} bytes"
total=$((sum_avail + 16 + sum_env))
[[ $sum_total == "$total" && $sum_total_k == "$((total / 1024)).$(((total % 1024) * 10 / 1024))" ]] ||
    fail "Total $sum_total (${sum_total_k}k), expected $total ($((total / 1024)).$(((total % 1024) * 10 / 1024))k)"
if (( xms )); then
    [[ $xms_used == $((xms_total - xms_avail)) ]] || fail "XMS Used $xms_used is not Total $xms_total less Avail $xms_avail"
fi

read_mem "$drive/BEFORE1.TXT"
check_mem_witness "MEM, then the reports"
finish "paged and /N report files, Available $sum_avail bytes, MEM $mem_conv KB"
