#!/usr/bin/env bash
# Runs ZEPLOD.EXE /n /p in DOSBox and checks the owners' table against the
# map of the same report: each program's line holds its rows (the rows whose
# owner it is, Parent shown) with a 16-byte header each, in conventional and
# in upper memory; the free line's conventional figure holds the free
# conventional rows; the Total line's conventional figure is the first four
# rows and every conventional row with its header, and its upper figures are
# the summary's UMB Total and Avail.
#
# usage: check_programs.sh RUNNER EXE [dosbox-run.sh options...]
set -uo pipefail

runner=$1
exe=$2
shift 2

out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$runner" "$@" --tail "/n /p" "$exe" > "$out"
status=$?
[[ $status -eq 0 ]] || { echo "FAIL: exit code $status, expected 0" >&2; exit 1; }

# (Written out: mawk knows no {n}.)
tr -d '\f' < "$out" | sed 's/\r$//' | awk '
    function fail(text) { print "FAIL: " text > "/dev/stderr"; failed = 1 }
    # The map: the fixed rows, then the chain, conventional up to the
    # "Last Conventional" line, upper memory after it up to an empty line.
    /^  N\/A     [0-9A-F][0-9A-F][0-9A-F][0-9A-F] +[0-9]+     N\/A   / { fixed += $3; next }
    /=======Last Conventional/ { upper = 1; next }
    !in_table && /^ [0-9A-F][0-9A-F][0-9A-F][0-9A-F]     [0-9A-F][0-9A-F][0-9A-F][0-9A-F] +[0-9]+ +(N\/A|[0-9A-F][0-9A-F][0-9A-F][0-9A-F])   / {
        owner = $2; bytes = $3 + 16; program = $4 != "N/A"
        if (!upper) cnv_all += bytes
        if (program) { if (upper) umb[owner] += bytes; else cnv[owner] += bytes; programs[owner] = 1 }
        else if (owner == "0000" && !upper) free_cnv += bytes
        next
    }
    /UMB Memory  \(Total-Used-Avail-Largest\)/ { umb_total = $4; umb_avail = $8 }
    /Program Memory Summary/ { in_table = 1; next }
    in_table && $1 != "Owner" && $1 != "-----" && NF >= 4 {
        owner_col = substr($0, 1, 7); gsub(/ /, "", owner_col)
        split(substr($0, 8), f, " +")
        if (f[2] + f[3] != f[4]) fail("line " owner_col " " f[5] ": " f[2] " + " f[3] " is not " f[4])
        if (owner_col == "Total") { total_cnv = f[2]; total_umb = f[3]; next }
        lines++
        if (owner_col != "") {
            if (!(owner_col in programs)) fail("program " owner_col " has no row in the map")
            if (f[2] != cnv[owner_col] + 0 || f[3] != umb[owner_col] + 0)
                fail("program " owner_col ": table " f[2] " " f[3] ", map " cnv[owner_col] + 0 " " umb[owner_col] + 0)
            shown[owner_col] = 1
        } else if (f[5] == "[Free]") {
            free_seen = 1
            if (f[2] != free_cnv + 0) fail("free conventional: table " f[2] ", map " free_cnv + 0)
            if (umb_total != "" && f[3] != umb_avail) fail("free upper: table " f[3] ", UMB Avail " umb_avail)
        }
    }
    END {
        if (!in_table) { fail("no owners table"); exit 1 }
        for (p in programs) if (!(p in shown)) fail("program " p " of the map has no line")
        if (!free_seen) fail("no free line")
        if (total_cnv != fixed + cnv_all) fail("conventional total " total_cnv ", map " fixed + cnv_all)
        if (total_umb != (umb_total == "" ? 0 : umb_total)) fail("upper total " total_umb ", UMB Total " umb_total)
        exit failed
    }' || { echo "the report:" >&2; tr -d '\r' < "$out" >&2; exit 1; }
echo "the owners' table agrees with the map and the summary"
