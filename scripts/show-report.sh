#!/usr/bin/env bash
# Builds ZEPLOD.EXE and shows its report from DOSBox in this terminal.
# Extra arguments are passed to ZEPLOD as its command tail (default /N).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >/dev/null
[ $# -gt 0 ] || set -- /N
bash scripts/dosbox-run.sh --tail "$*" build/ZEPLOD.EXE
