#!/usr/bin/env bash
# Boots the jemm image (JemmEx, EMS 4.0) once and runs EMSHANDL.COM, which
# opens EMS handles until the driver refuses and frees them all, then
# ZEPLOD.EXE /N and FreeDOS MEM /E (the witness): the count of handles that
# could be opened must be the report's Free figure.
# usage: check_ems_handles.sh QEMU_RUN ZEPLOD_EXE EMSHANDL_COM FDMEM_EXE
set -euo pipefail
run=$1 exe=$2 probe=$3 peer=$4
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
bash "$run" --copy "$exe" --copy "$probe" --copy "$peer" --out "$out" jemm \
    "EMSHANDL.COM" "ZEPLOD.EXE /N" "FDMEM.EXE /E"
counted=$(tr -d '\r' < "$out/OUT1.TXT" | sed -n 's/^EMS handles opened: \([0-9]*\), then status 85h$/\1/p')
free=$(tr -d '\r' < "$out/OUT2.TXT" | awk '$1 == "Free" { print $2 }')
echo "EMSHANDL.COM: $(tr -d '\r' < "$out/OUT1.TXT")"
echo "ZEPLOD.EXE /N: $(tr -d '\r' < "$out/OUT2.TXT" | grep '^   Free ' || echo 'no Free line')"
echo "FreeDOS MEM /E: $(tr -d '\r' < "$out/OUT3.TXT" | grep -i 'handle' | tr -s ' ' | paste -sd ';' -)"
witness=$(tr -d '\r' < "$out/OUT3.TXT" | sed -n 's/^ *Free handles *\([0-9]*\).*/\1/p')
if [ -z "$counted" ] || [ "$counted" != "$free" ] || [ "$witness" != "$free" ]; then
    echo "FAIL: the probe opened ${counted:-no count of} handles, MEM says ${witness:-nothing}, the report ${free:-nothing} free"
    exit 1
fi
echo "ok: $free handles free, as many as could be opened"
