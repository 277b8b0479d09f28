#!/usr/bin/env bash
# The habits the tree keeps, checked as CI checks them (.ci/run runs this;
# run it before landing):
#   ShellCheck    -S warning on every shell script of scripts/ and tests/
#   clang-format  (.clang-format) on the C and C++ lines changed since BASE
#   clang-tidy    (.clang-tidy: bugprone-*, performance-*, no function over
#                 60 lines) on the lines changed since BASE, every finding an
#                 error, with the compile commands of BUILD
#
# usage: scripts/lint.sh [--base COMMIT] [--build DIR] [--no-tidy]
#   --base COMMIT  where "changed" starts (default: the commit in
#                  .ci/lint-base); the change is everything from it to the
#                  working tree, all commits since included (a new file
#                  once git knows it: git add -N FILE)
#   --build DIR    a configured build with compile_commands.json (default
#                  build/, as the presets test and ci make it)
#   --no-tidy      shellcheck and clang-format only (no build needed)
#
# Why a recorded base: CI runs on a fresh clone of main, where no branch
# says what the last landing brought, and a landing is often several
# commits; HEAD~1 would see only the last. .ci/lint-base names a commit;
# everything after it is checked, so nothing escapes however many commits
# land at once. Moving it forward exempts the lines changed before it: do
# it to a commit on which this script passed, or say in the commit why
# those lines are let through (a move that reformats whole files, work
# landed before the check existed for its authors). When the base is not
# in the clone (a shallow one), HEAD~1 stands in, and the script says so.
#
# The C++ of the tree before the base is not reformatted in bulk; new and
# changed lines follow the house layout. clang-tidy sees a header's lines
# through the changed .cpp files that include it; a function counts as new
# code when its first line changed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

base=
build=$root/build
tidy=1
while [[ $# -gt 0 ]]; do
    case $1 in
        --base) base=$2; shift 2 ;;
        --build) build=$2; shift 2 ;;
        --no-tidy) tidy=0; shift ;;
        -h|--help) awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"; exit 0 ;;
        *) echo "lint.sh: unknown argument $1 (see --help)" >&2; exit 2 ;;
    esac
done
if [[ -z $base ]]; then
    base=$(grep -Eo '^[0-9a-f]{40}' .ci/lint-base 2>/dev/null | head -n 1 || true)
fi
if ! git cat-file -e "$base^{commit}" 2>/dev/null; then
    echo "lint.sh: the base $base is not in this clone; checking the last commit's change only" >&2
    base=HEAD~1
    git cat-file -e "$base^{commit}" 2>/dev/null || base=$(git hash-object -t tree /dev/null)
fi

failed=()

# ---- shellcheck: the whole of every script (the sourced helpers through
# their "# shellcheck source=" lines, read from the top folder).
mapfile -t scripts < <(git ls-files -co --exclude-standard 'scripts/*.sh' 'tests/*.sh' .ci/run)
if shellcheck -x -S warning "${scripts[@]}"; then
    echo "lint: shellcheck: ${#scripts[@]} scripts clean"
else
    failed+=(shellcheck)
fi

# ---- clang-format on the changed lines.
cpp_extensions=c,cc,cpp,h
format_status=0
format=$(git clang-format --diff --extensions "$cpp_extensions" "$base" -- 2>&1) || format_status=$?
if (( format_status != 0 )); then
    echo "$format" >&2
    echo "lint: clang-format: git clang-format failed (status $format_status)" >&2
    failed+=(clang-format)
elif [[ -n $format && $format != "no modified files to format" && $format != "clang-format did not modify any files" ]]; then
    echo "$format"
    echo "lint: clang-format: the lines above changed since $base are not laid out as .clang-format says" \
        "(git clang-format $base formats them)" >&2
    failed+=(clang-format)
else
    echo "lint: clang-format: the changed lines since $(git rev-parse --short "$base") are laid out"
fi

# ---- clang-tidy on the changed lines of the hosted C++ (the DOS build,
# known by its -nostdinc, uses g++ flags clang does not take; the DOS-only
# sources are held to the layout alone).
if (( tidy )); then
    [[ -f $build/compile_commands.json ]] ||
        { echo "lint.sh: no $build/compile_commands.json (cmake --preset test first)" >&2; exit 2; }
    work=$(mktemp -d "${TMPDIR:-/tmp}/lint.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    git diff -U0 --no-color --no-ext-diff "$base" -- '*.c' '*.cc' '*.cpp' '*.h' > "$work/diff"
    # The changed line ranges by file (clang-tidy's line filter), the compile
    # commands of the hosted build, one a file, and the changed files in them.
    python3 - "$root" "$build/compile_commands.json" "$work" <<'EOF'
import json, os, re, sys
root, commands, work = sys.argv[1:4]
lines, name = {}, None
for line in open(os.path.join(work, 'diff')):
    m = re.match(r'^\+\+\+ (?:b/)?(.*)$', line.rstrip('\n'))
    if m:
        name = None if m.group(1) == '/dev/null' else os.path.join(root, m.group(1))
        continue
    m = re.match(r'^@@ .* \+(\d+)(?:,(\d+))? @@', line)
    if m and name:
        start, count = int(m.group(1)), int(m.group(2) or 1)
        if count:
            lines.setdefault(name, []).append([start, start + count - 1])
def sources(e):
    """The compile command of each file an entry compiles: the test
    programs' files are compiled in batches (CMake's unity build), an entry
    for a generated file that includes them."""
    f = os.path.normpath(os.path.join(e['directory'], e['file']))
    if not re.search(r'/Unity/unity_\d+_cxx\.cxx$', f):
        return [(f, e)]
    included = re.findall(r'^#include "([^"]+)"', open(f).read(), re.M)
    return [(s, dict(e, file=s, command=e.get('command', '').replace(e['file'], s))) for s in included]

entries, seen = [], set()
for batch in json.load(open(commands)):
    for f, e in sources(batch):
        if '-nostdinc' in e.get('command', ' '.join(e.get('arguments', []))) or f in seen:
            continue
        seen.add(f)
        # The tests' precompiled headers are g++'s, which clang cannot read;
        # every test file includes what it uses itself.
        if 'command' in e:
            e['command'] = re.sub(r' -Winvalid-pch -include \S*cmake_pch\.hxx', '', e['command'])
        entries.append(e)
json.dump(entries, open(os.path.join(work, 'compile_commands.json'), 'w'))
with open(os.path.join(work, 'filter.json'), 'w') as out:
    json.dump([{'name': f, 'lines': r} for f, r in lines.items()], out)
with open(os.path.join(work, 'files'), 'w') as out:
    for f in sorted(lines):
        if f in seen:
            out.write(f + '\n')
EOF
    count=$(wc -l < "$work/files")
    if (( count > 0 )); then
        xargs -a "$work/files" -P "$(nproc)" -n 1 clang-tidy --quiet -p "$work" --header-filter='.*' \
            --line-filter="$(cat "$work/filter.json")" > "$work/out" 2> "$work/err" || true
        if grep -q 'error:' "$work/out"; then
            cat "$work/out"
            echo "lint: clang-tidy: findings on lines changed since $base (.clang-tidy)" >&2
            failed+=(clang-tidy)
        else
            echo "lint: clang-tidy: $count changed files, no finding on their changed lines"
        fi
    else
        echo "lint: clang-tidy: no hosted C++ file changed"
    fi
fi

if (( ${#failed[@]} )); then
    echo "lint: failed: ${failed[*]}" >&2
    exit 1
fi
echo "lint: passed"
