#!/usr/bin/env bash
# ZEPCAP.EXE captures one DOS image in QEMU with /N (capture.sh --qemu), the
# Linux zeplod replays the capture, and the two reports must be the same
# bytes. On MS-DOS 2.00 ZEPCAP.EXE's own writes of ZEPCAP.MEM move DOS's
# disk-buffer pointer, which the report reads after them.
# usage: check_capture.sh CAPTURE_SH ZEPCAP_EXE ZEPLOD IMAGE
set -euo pipefail
capture=$1 exe=$2 zeplod=$3 image=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ZEPCAP_EXE=$exe bash "$capture" --qemu "$image" --tail /N "$work/capture" > /dev/null
"$zeplod" --machine "$work/capture.json" > "$work/replay"
if ! cmp -s "$work/capture.report" "$work/replay"; then
    echo "the replay of $image differs from the report ZEPCAP.EXE printed (< DOS, > replay):"
    diff "$work/capture.report" "$work/replay" || true
    exit 1
fi
