#!/usr/bin/env bash
# Configures and builds everything (the Linux command, the tests, ZEPLOD.EXE)
# with a preset of CMakePresets.json: test (default, in build/), ci (the same
# with every warning an error), release (build-release/, what users install).
#   scripts/build.sh [PRESET]
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-test}
bash scripts/setup.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j"$(nproc)"
