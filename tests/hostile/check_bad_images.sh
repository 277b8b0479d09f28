#!/bin/sh
# Runs the zeplod command on every broken image of bad-images/ and on a few
# made here (nesting too deep to keep in a file, a missing image): each must
# be refused with exit status 2, one line on standard error, nothing on
# standard output. A crash or a sanitizer report fails the test.
# Usage: check_bad_images.sh ZEPLOD BAD_IMAGES_DIR
zeplod=$1
dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Nesting 200000 deep: as a version, as a flag value, and never closed.
deep=200000
head -c $deep /dev/zero | tr '\0' '[' > "$work/open"
head -c $deep /dev/zero | tr '\0' ']' > "$work/close"
{ printf '{"zeplod_machine": '; cat "$work/open" "$work/close"; printf ', "psp": "0192", "memory": []}'; } \
    > "$work/deep_version.json"
{ printf '{"zeplod_machine": 1, "psp": "0192", "memory": [], "calls": [{"int": "21", "out": {"cf": ';
  cat "$work/open" "$work/close"; printf '}}]}'; } > "$work/deep_flag.json"
{ printf '{"zeplod_machine": 1, "psp": "0192", "memory": [{"at": "0000:0000", "file": ';
  cat "$work/open" "$work/close"; printf '}]}'; } > "$work/deep_file_name.json"
cp "$work/open" "$work/deep_unclosed.json"

failed=0
checked=0
for image in "$dir"/*.json "$work"/deep_*.json "$dir/no-such-image.json"; do
    checked=$((checked + 1))
    "$zeplod" --machine "$image" > "$work/out" 2> "$work/err" < /dev/null
    status=$?
    lines=$(wc -l < "$work/err")
    problem=""
    if [ "$status" -ne 2 ]; then
        problem="exit status $status"
    elif [ "$lines" -ne 1 ] || [ -n "$(tail -c 1 "$work/err")" ]; then
        problem="$lines lines on standard error"
    elif [ -s "$work/out" ]; then
        problem="output on standard output"
    fi
    if [ -n "$problem" ]; then
        failed=$((failed + 1))
        echo "FAIL $(basename "$image"): $problem"
        head -c 600 "$work/err"
        echo
    fi
done
echo "$checked bad images, $failed not refused cleanly"
[ "$failed" -eq 0 ]
