#!/usr/bin/env bash
# Builds everything and runs every test: unit and whole-run tests against the
# simulated machine, and the DOSBox end-to-end tests. ZEPLOD_PRESET chooses
# the preset of CMakePresets.json (test by default; CI uses ci). Arguments go
# to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${ZEPLOD_PRESET:-test}
bash scripts/build.sh "$preset"
# ctest names a skipped test but not why: the reason is in the test's output,
# which the JUnit record keeps.
junit=$(mktemp)
trap 'rm -f "$junit"' EXIT
status=0
ctest --preset "$preset" -j"$(nproc)" --output-junit "$junit" "$@" || status=$?
python3 scripts/skipped-tests.py "$junit" || true
exit $status
