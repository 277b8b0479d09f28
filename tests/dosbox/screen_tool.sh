# shellcheck shell=bash
# Sourced by the DOSBox checks: dos_tool, the path of one of the small DOS
# programs the build assembles for them (SCREEN.COM of screen.S writes the
# 80x25 colour text screen, character and attribute bytes, to standard
# output), and screen_lines, which turns such a dump into one line of text
# per row.

# dos_tool NAME: the built NAME (ZEPLOD_DOS_TOOLS, which the tests set, or
# build/dos-tools of the repository); fails when it is missing.
dos_tool() {
    local dir=${ZEPLOD_DOS_TOOLS:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/build/dos-tools}
    [[ -f $dir/$1 ]] || { echo "no $dir/$1 (build first)" >&2; return 1; }
    echo "$dir/$1"
}

# screen_lines DUMP: the characters, 80 a row, trailing blanks dropped.
screen_lines() {
    LC_ALL=C od -An -v -tu1 "$1" | LC_ALL=C awk '
        { for (i = 1; i <= NF; i++) b[n++] = $i }
        END {
            for (r = 0; r < 25; r++) {
                line = ""
                for (c = 0; c < 80; c++) {
                    v = b[(r * 80 + c) * 2] + 0
                    line = line ((v >= 32 && v < 127) ? sprintf("%c", v) : " ")
                }
                sub(/ +$/, "", line)
                print line
            }
        }'
}
