#!/usr/bin/env bash
# Makes docs/machine-page.png and docs/machine-page-800.png, the pictures in
# the README: the page of zeplod --html for the capture dosbox-resident-lh,
# its resident program selected, in headless Chromium 1100 and 800 px wide.
#   page-screenshot.sh [BUILD_DIR]
set -euo pipefail
repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$repo_root/build}
work=$(mktemp -d "${TMPDIR:-/tmp}/page-shot.XXXXXX")
trap 'rm -rf "$work"' EXIT
(cd "$repo_root/tests/captures" && "$build/zeplod" --machine dosbox-resident-lh.json --html "$work/page.html")
flags=(--headless --disable-gpu --disable-background-networking --disable-component-update --disable-sync
       --no-first-run "--user-data-dir=$work/profile" --hide-scrollbars)
# Chromium refuses to run as root with its sandbox.
[ "$(id -u)" -ne 0 ] || flags+=(--no-sandbox)
# Row 3 of the map: RESIDENT.COM, the program the capture loaded.
for shot in machine-page:1100,1000 machine-page-800:800,1100; do
    png=$repo_root/docs/${shot%%:*}.png
    chromium "${flags[@]}" "--window-size=${shot#*:}" "--screenshot=$png" "file://$work/page.html#row=3" 2>/dev/null
    echo "docs/${shot%%:*}.png: $(stat -c %s "$png") bytes"
done
