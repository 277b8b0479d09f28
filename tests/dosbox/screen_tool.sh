# shellcheck shell=bash
# Sourced by the capture checks: SCREEN.COM, which writes the 80x25 colour
# text screen (character and attribute bytes) to standard output, and
# screen_lines, which turns such a dump into one line of text per row.
#   SCREEN.COM  PUSH DS; MOV AX,B800h; MOV DS,AX; MOV AH,40h; MOV BX,1;
#               MOV CX,4000; XOR DX,DX; INT 21h; POP DS; MOV AX,4C00h; INT 21h
make_screen_tool() {
    printf '\x1E\xB8\x00\xB8\x8E\xD8\xB4\x40\xBB\x01\x00\xB9\xA0\x0F\x31\xD2\xCD\x21\x1F\xB8\x00\x4C\xCD\x21' > "$1/SCREEN.COM"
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
