#!/usr/bin/env bash
# Runs a libFuzzer target for as long as one likes, keeping what it finds.
#   scripts/fuzz.sh [machine|image|page|diff] [seconds] [libFuzzer options...]
#       machine: whole reports on machines made from the bytes (default)
#       image:   the bytes as the JSON text of a machine image
#       page:    the page of zeplod --html for the machines of "machine"
#       diff:    the bytes as two documents of --json, compared
#       seconds: 600 by default; 0 runs until stopped
#   scripts/fuzz.sh coverage [machine|image|page|diff]
#       source coverage of the report (and loader) reached by the kept corpus
# The targets are built with the preset "fuzz" (clang, in build-fuzz/). The
# corpus grows in build-fuzz/corpus-TARGET, seeded from fuzz/corpus/TARGET;
# crashes and their inputs land in build-fuzz/artifacts/. FUZZ_JOBS=n runs n
# processes side by side.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

if ! command -v clang++ >/dev/null; then
    echo "fuzz.sh: clang++ is needed (apt-get install clang)" >&2
    exit 1
fi

mode=${1:-machine}
if [ "$mode" = coverage ]; then
    target=${2:-machine}
    build='build-fuzz-coverage'
    cmake --preset fuzz -B "$build" -DZEPLOD_FUZZ_COVERAGE=ON >/dev/null
    cmake --build "$build" -j"$(nproc)" --target "${target}_fuzzer" >/dev/null
    fuzzer=$build/fuzz/${target}_fuzzer
    corpus=build-fuzz/corpus-$target
    [ -d "$corpus" ] || corpus=fuzz/corpus/$target
    rm -f "$build"/*.profraw
    LLVM_PROFILE_FILE="$root/$build/run-%p.profraw" \
        "$fuzzer" -runs=0 "$corpus" >/dev/null 2>&1
    llvm-profdata merge -sparse "$build"/run-*.profraw -o "$build/fuzz.profdata"
    sources=(src/app src/core src/platform/call_int.cpp src/probe src/map src/ems src/xms)
    [ "$target" = image ] && sources=(src/host/image/image.cpp src/host/text/json_text.cpp src/host/image/memory_file.cpp src/host/text/safe_text.cpp)
    [ "$target" = page ] && sources=(src/host/views/areas.cpp src/host/views/facts.cpp src/host/views/html.cpp)
    [ "$target" = diff ] && sources=(src/host/views/diff.cpp src/host/text/json_text.cpp)
    llvm-cov report "$fuzzer" -instr-profile="$build/fuzz.profdata" "${sources[@]}"
    exit 0
fi

target=$mode
seconds=${2:-600}
shift $(( $# > 2 ? 2 : $# ))
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$(nproc)" --target "${target}_fuzzer" >/dev/null
mkdir -p "build-fuzz/corpus-$target" build-fuzz/artifacts
jobs=()
[ -n "${FUZZ_JOBS:-}" ] && jobs=(-fork="$FUZZ_JOBS")
exec "build-fuzz/fuzz/${target}_fuzzer" -max_total_time="$seconds" -artifact_prefix=build-fuzz/artifacts/ \
    -max_len=4096 -print_final_stats=1 "${jobs[@]}" "$@" "build-fuzz/corpus-$target" "fuzz/corpus/$target"
