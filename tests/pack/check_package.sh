#!/usr/bin/env bash
# Unpacks the FreeDOS package zeplod.zip and checks it: exactly the files of
# a FreeDOS package (BIN, DOC/ZEPLOD, APPINFO) with 8.3 names, text files
# with CR LF line ends, an LSM file with the usual fields and the version
# `zeplod --version` shows, a BIN/ZEPLOD.EXE that runs in DOSBox and
# prints the whole report, and a BIN/ZEPCAP.EXE that captures the machine.
#
# usage: check_package.sh RUNNER ZIP ZEPLOD
set -uo pipefail

runner=$1
zip=$2
zeplod=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

(cd "$work" && cmake -E tar xf "$zip") || { fail "cannot unpack $zip"; exit 1; }

expected="APPINFO/ZEPLOD.LSM
BIN/ZEPCAP.EXE
BIN/ZEPLOD.EXE
DOC/ZEPLOD/LICENSE.TXT
DOC/ZEPLOD/ZEPLOD.TXT"
files=$(cd "$work" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[[ $files == "$expected" ]] || fail "the zip holds"$'\n'"$files"$'\n'"expected"$'\n'"$expected"
while read -r path; do
    for part in ${path//\// }; do
        [[ $part =~ ^[A-Z0-9_~-]{1,8}(\.[A-Z0-9_~-]{1,3})?$ ]] || fail "$path: '$part' is no 8.3 DOS name"
    done
done <<< "$files"

for text in APPINFO/ZEPLOD.LSM DOC/ZEPLOD/ZEPLOD.TXT DOC/ZEPLOD/LICENSE.TXT; do
    f=$work/$text
    [[ -s $f ]] || { fail "$text is missing or empty"; continue; }
    # Every line feed preceded by a carriage return, and the last line ended.
    bare=$(LC_ALL=C grep -c $'[^\r]$\|^$' "$f")
    [[ $bare -eq 0 ]] || fail "$text: $bare lines without CR LF"
    [[ $(tail -c 2 "$f" | od -An -tx1 | tr -d ' \n') == 0d0a ]] || fail "$text does not end with CR LF"
done

version=$("$zeplod" --version | sed -n 's/^zeplod //p')
[[ -n $version ]] || fail "zeplod --version shows no version"
lsm=$(LC_ALL=C tr -d '\r' < "$work/APPINFO/ZEPLOD.LSM")
[[ $(head -n 1 <<< "$lsm") == Begin3 && $(tail -n 1 <<< "$lsm") == End ]] || fail "the LSM is not framed by Begin3 and End"
for field in Title Version Entered-date Description Keywords Author Maintained-by Platforms Copying-policy; do
    grep -q "^$field: *[^ ]" <<< "$lsm" || fail "the LSM has no $field"
done
lsm_version=$(sed -n 's/^Version: *//p' <<< "$lsm")
[[ $lsm_version == "$version" ]] || fail "the LSM says version '$lsm_version', zeplod --version '$version'"
grep -q "^ZEPLOD $version " "$work/DOC/ZEPLOD/ZEPLOD.TXT" || fail "the manual does not name version $version"
sed -n 's/^Entered-date: *//p' <<< "$lsm" | grep -Eq '^[0-9]{4}-[0-9]{2}-[0-9]{2}$' || fail "the LSM's Entered-date is no date"

out=$work/report.txt
"$runner" --tail /N "$work/BIN/ZEPLOD.EXE" > "$out"
status=$?
[[ $status -eq 0 ]] || fail "BIN/ZEPLOD.EXE from the zip: exit code $status"
LC_ALL=C grep -q '^ *Total  *[0-9]* bytes  ([0-9]*\.[0-9]k)' "$out" || fail "BIN/ZEPLOD.EXE from the zip printed no whole report"
LC_ALL=C grep -q 'ZEPLOD\.EXE /N' "$out" || fail "the report does not show the program's own row"

"$runner" --tail /N --keep "$work/capture" "$work/BIN/ZEPCAP.EXE" > "$work/capture.txt"
status=$?
[[ $status -eq 0 ]] || fail "BIN/ZEPCAP.EXE from the zip: exit code $status"
"$zeplod" --machine "$work/capture/drive/ZEPCAP.JSN" /N 2>&1 | cmp -s - "$work/capture.txt" ||
    fail "the capture of BIN/ZEPCAP.EXE from the zip does not replay to its report"

[[ $failures -eq 0 ]] && echo "zeplod.zip: $(wc -c < "$zip") bytes, version $version, runs in DOSBox"
exit $((failures > 0))
