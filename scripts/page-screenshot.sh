#!/usr/bin/env bash
# Makes docs/machine-page.png, the picture in the README: the page of
# zeplod --html for the capture dosbox-resident-lh, its resident program
# selected, in headless Chromium.
#   page-screenshot.sh [BUILD_DIR]
set -euo pipefail
repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$repo_root/build}
work=$(mktemp -d "${TMPDIR:-/tmp}/page-shot.XXXXXX")
trap 'rm -rf "$work"' EXIT
(cd "$repo_root/tests/captures" && "$build/zeplod" --machine dosbox-resident-lh.json --html "$work/page.html")
flags=(--headless --disable-gpu --disable-background-networking --disable-component-update --disable-sync
       --no-first-run "--user-data-dir=$work/profile" '--window-size=1100,900' --hide-scrollbars)
# Chromium refuses to run as root with its sandbox.
[ "$(id -u)" -ne 0 ] || flags+=(--no-sandbox)
# Row 3 of the map: RESIDENT.COM, the program the capture loaded.
chromium "${flags[@]}" "--screenshot=$repo_root/docs/machine-page.png" "file://$work/page.html#row=3" 2>/dev/null
echo "docs/machine-page.png: $(stat -c %s "$repo_root/docs/machine-page.png") bytes"
