#!/usr/bin/env bash
# What the report says about the machine against what DOSBox is set up to
# offer: the DOS version text and flavour, the XMS driver, the EMS driver and
# its page frame, the UMB interfaces, the DOS HMA usage line, and where the
# command shell lives, which must never be the program itself.
#
# usage: check_probe.sh RUNNER EXE NAME=VALUE... -- [dosbox-run.sh options]
#   ver=TEXT     the version text in the DOS Location line (5.0, 3.30, ...)
#   dos=NAME     MS-DOS (default), DR-DOS or NW-DOS
#   xms=0|1 ems=0|1 umb=0|1   the drivers and UMBs DOSBox offers
#   link=YES|NO  the answer of "UMB = Int 21h Functions" (DOS 5 and later)
#   hma_usage=0|1  the DOS HMA Usage line is printed (DOS 5 or later in the
#                HMA, not DR-DOS)
#   memsize=MB   DOSBox's memory size (default 16)
#   hook=1       HOOK2E.COM runs first and points INT 2Eh into its own block
# shellcheck source=tests/dosbox/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

before=()
[[ ${expect[hook]-0} == 1 ]] && before=(--before HOOK2E)
session probe ${before[@]+"${before[@]}"} || finish "$dos_exe did not run"
read_report "$work/probe/drive/OUT.TXT"
read_summary
last=${lines[${#lines[@]} - 1]}

# DOS version and flavour: "... - [MS-DOS]  [5.0]".
dos=${expect[dos]-MS-DOS}
if find_line '^       DOS Location  \(Disk Buffers\)      .*\[([A-Z]{2}-DOS)\]  \[([^]]*)\]$'; then
    [[ ${BASH_REMATCH[1]} == "$dos" && ${BASH_REMATCH[2]} == "${expect[ver]}" ]] ||
        fail "DOS Location shows [${BASH_REMATCH[1]}] [${BASH_REMATCH[2]}], expected [$dos] [${expect[ver]}]"
else
    fail "no DOS Location line with the DOS name and version"
fi
# DOSBox's multiplex handler does not know AX=4A01h and gives DI back as it
# was; the report must take that as no answer.
if [[ ${expect[hma_usage]} == 1 ]]; then
    has_line "       DOS HMA Usage               Error in INT 2F, AX=4A01h" ||
        fail "no DOS HMA Usage line naming the unanswered INT 2Fh AX=4A01h"
else
    find_line '^       DOS HMA Usage' && fail "a DOS HMA Usage line: '${lines[found]}'"
fi

# XMS: the section's title and the summary's XMS lines, or the missing-driver
# line. DOSBox's XMS memory is all memory above the first megabyte.
if [[ ${expect[xms]} == 1 ]]; then
    if find_line '^   XMS Ver\. [0-9]{2}\.[0-9]{2} - Rev\. [0-9]{2}\.[0-9]{2} - XMM Control Vector ([0-9A-F]{4}):[0-9A-F]{4}$'; then
        [[ ${BASH_REMATCH[1]} != 0000 ]] || fail "XMS entry point in segment 0000"
    else
        fail "no XMS section title"
    fi
    [[ -n $sum_xms_handles ]] || fail "no XMS Free Memory Handles line"
    [[ $xms_total == $(( (${expect[memsize]-16} - 1) * 1024 )) ]] ||
        fail "XMS total '${xms_total}k', DOSBox has $(( (${expect[memsize]-16} - 1) * 1024 ))k above 1 MB"
    has_line "  NO XMS driver found" || [[ $last == $'  NO XMS driver found\r\f' ]] && fail "NO XMS driver found with an XMS driver"
else
    [[ $last == $'  NO XMS driver found\r\f' ]] || fail "the last line is not '  NO XMS driver found': '$last'"
    find_line '^   XMS ' && fail "an XMS line without a driver: '${lines[found]}'"
    has_line "           CNV  -  UMB  Memory Summary Information" || fail "no UMB heading without XMS"
fi

# EMS: DOSBox's page frame is at E000h. Its EMM (version 4.0) does not know
# function 52h, so the section may end on that error line before the status
# line that shows the frame.
if [[ ${expect[ems]} == 1 ]]; then
    if find_line '^ *EMS Ver\. [0-9]\.[0-9] - Page Frame Seg ([0-9A-F]{4}) - EMS Size'; then
        [[ ${BASH_REMATCH[1]} == E000 ]] || fail "page frame ${BASH_REMATCH[1]}, DOSBox's is E000"
    else
        has_line " EMS error 132 in function 52h - EMS info NOT available" ||
            fail "neither an EMS status line nor the error line of function 52h"
    fi
    has_line "  NO EMS driver found" || [[ $last == $'  NO EMS driver found\r\f' ]] && fail "NO EMS driver found with an EMS driver"
else
    has_line "  NO EMS driver found" || [[ $last == $'  NO EMS driver found\r\f' ]] || fail "no '  NO EMS driver found' line"
    find_line 'EMS (Ver|error)' && fail "an EMS line without a driver: '${lines[found]}'"
fi

# UMBs: DOSBox offers them through its XMS driver and, from DOS 5 on,
# through the DOS link.
if [[ ${expect[umb]} == 1 ]]; then
    has_line "       UMB = Implemented          -      YES" || fail "UMB = Implemented is not YES"
    has_line "       UMB = Int 2Fh Functions    -      YES" || fail "UMB = Int 2Fh Functions is not YES"
    has_line "       UMB = Int 21h Functions    -      $(printf '%3s' "${expect[link]}")" ||
        fail "UMB = Int 21h Functions is not ${expect[link]}"
    [[ -n $umb_total ]] || fail "no UMB Memory line"
else
    has_line "       UMB = Implemented          -       NO" || fail "UMB = Implemented is not NO"
    find_line '^       UMB = Int' && fail "a UMB interface line without UMBs: '${lines[found]}'"
fi

# The shell: never inside the program's own block (a multiplex handler that
# ignores AX=5500h hands the program's own DS back). With HOOK2E.COM resident
# the INT 2Eh vector points into HOOK2E's block, which is then the shell; its
# PSP block is labelled as the shell's.
if [[ -n $shell_seg && -n $own_psp ]]; then
    (( shell_seg < own_psp - 1 || shell_seg > own_psp + own_bytes / 16 )) ||
        fail "SHELL Location $(hex4 $shell_seg) lies in the program's own block at $(hex4 $((own_psp - 1)))"
else
    fail "no SHELL Location line"
fi
if [[ ${expect[hook]-0} == 1 ]]; then
    stub=
    for k in "${!cnv_seg[@]}"; do
        [[ ${cnv_label[k]} == "Shell Stub " && ${cnv_bytes[k]} == 288 ]] && stub=${cnv_owner[k]}
    done
    if [[ -n $stub ]]; then
        [[ $shell_place == CNV && $shell_seg == "$stub" ]] ||
            fail "SHELL Location $shell_place - $(hex4 "$shell_seg"), INT 2Eh points into HOOK2E's block owned by $(hex4 "$stub")"
    else
        fail "no Shell Stub row of 288 bytes for HOOK2E's block"
    fi
fi
finish "DOS [$dos] [${expect[ver]}], xms=${expect[xms]} ems=${expect[ems]} umb=${expect[umb]}, shell at $(hex4 "${shell_seg:-0}")"
