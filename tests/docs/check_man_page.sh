#!/usr/bin/env bash
# The installed man page is whole and names only what is installed: the
# install into an empty prefix gives zeplod(1) with "Reading the report"
# filled in (no @NAME@ of the template docs/zeplod.1.in left), man renders
# it, and every document under share/doc/zeplod that it names is there.
# usage: check_man_page.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null
page=$prefix/share/man/man1/zeplod.1
[ -f "$page" ] || { echo "no man page installed at share/man/man1/zeplod.1"; exit 1; }
if grep -n '@[A-Z_]*@' "$page"; then
    echo "the installed man page keeps a placeholder of its template"
    exit 1
fi
grep -q "Reading the report" "$page" || { echo "the man page lacks Reading the report"; exit 1; }
failed=0
for doc in $(grep -o 'share/doc/zeplod/[A-Za-z0-9_.-]*' "$page" | sort -u) \
           $(grep -oE '[a-z-]+(\.schema\.json|\.md)' "$page" | sort -u | sed 's|^|share/doc/zeplod/|'); do
    [ -f "$prefix/$doc" ] || { echo "the man page names $doc, which is not installed"; failed=1; }
done
if command -v man > /dev/null; then
    MANWIDTH=80 man -l "$page" > /dev/null 2>&1 || { echo "man cannot render the page"; failed=1; }
fi
[ $failed = 0 ] && echo "zeplod(1) installed whole, with the documents it names"
exit $failed
