#!/usr/bin/env bash
# Builds everything and runs every test: unit and whole-run tests against the
# simulated machine, and the DOSBox end-to-end tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
ctest --test-dir build --output-on-failure -j"$(nproc)" "$@"
