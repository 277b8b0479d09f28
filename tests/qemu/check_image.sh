#!/usr/bin/env bash
# Boots one DOS image in QEMU, runs ZEPLOD.EXE with no switch, with /N and
# with /C /L in that one boot, and checks that each run ended with exit code
# 0 and that each report holds the lines of the machine's facts file, in
# their order, byte for byte (CR LF line ends; form feeds are page breaks).
# In a facts line, {tail} stands for the run's switches as the program's
# command line shows them (" /N", " /C /L", or nothing), and a line ending
# in * stands for every line that begins with the text before it.
# usage: check_image.sh QEMU_RUN ZEPLOD_EXE IMAGE FACTS
# Exit 77 (skipped) when the image is not there (OpenDOS is not vendored).
set -euo pipefail
run=$1 exe=$2 image=$3 facts=$4
repo_root=$(cd "$(dirname "$run")/.." && pwd)
if [ "$image" = opendos ] && [ ! -f "$repo_root/../shared/dos-images/opendos.img.gz" ]; then
    echo "SKIPPED: no ../shared/dos-images/opendos.img.gz beside the repository (not vendored: non-commercial licence)"
    exit 77
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
tails=("" "/N" "/C /L")
bash "$run" --copy "$exe" --out "$out" "$image" "ZEPLOD.EXE" "ZEPLOD.EXE /N" "ZEPLOD.EXE /C /L"
failed=0
# (MS-DOS 2 and FreeCOM may leave the file empty where no run failed.)
if [ -f "$out/FAILED.TXT" ] && grep -q FAILED "$out/FAILED.TXT"; then
    echo "runs with a non-zero exit code: $(tr -d '\r' < "$out/FAILED.TXT" | tr '\n' ' ')"
    failed=1
fi
for n in 1 2 3; do
    report=$out/OUT$n.TXT
    if [ ! -s "$report" ]; then
        echo "ZEPLOD.EXE ${tails[n-1]}: no report"
        failed=1
        continue
    fi
    # Every line must end in CR LF; the facts are compared without the CR.
    if [ "$(tr -cd '\n' < "$report" | wc -c)" != "$(grep -c $'\r$' "$report" || true)" ]; then
        echo "ZEPLOD.EXE ${tails[n-1]}: a line not ended by CR LF"
        failed=1
    fi
    tail=${tails[n-1]:+ ${tails[n-1]}}
    missing=$(awk -v facts="$facts" -v tail="$tail" '
        BEGIN {
            while ((getline f < facts) > 0)
                if (f !~ /^#/ && f != "") { k = index(f, "{tail}"); if (k) f = substr(f, 1, k - 1) tail substr(f, k + 6); want[++n] = f }
            i = 1
        }
        { gsub(/\f/, ""); sub(/\r$/, "")
          if (i <= n && (want[i] ~ /\*$/ ? index($0, substr(want[i], 1, length(want[i]) - 1)) == 1 : $0 == want[i])) i++ }
        END { if (i <= n) print want[i] }' "$report")
    if [ -n "$missing" ]; then
        echo "ZEPLOD.EXE ${tails[n-1]}: line not found (in its place):"
        echo "  [$missing]"
        echo "the report:"
        tr -d '\f\r' < "$report" | grep -v '^ *$' | sed 's/^/  |/'
        failed=1
    fi
done
[ $failed = 0 ] && echo "$image: 3 reports, each as the facts say"
exit $failed
