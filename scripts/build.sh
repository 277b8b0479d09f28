#!/usr/bin/env bash
# Configures and builds everything (the Linux command, the tests, ZEPLOD.EXE) in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build -j"$(nproc)"
