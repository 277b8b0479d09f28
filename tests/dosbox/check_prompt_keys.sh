#!/usr/bin/env bash
# A key that leaves the pager: ZEPLOD runs on the console (no /N) and, at
# its first " - More - " prompt (on DOSBox's default machine the map fits
# one page: the prompt before the sections), TYPEKEYS.COM types the key.
# The run must end there with exit code 0, the prompt's line ended, and the
# machine as a full run leaves it: the UMB link state, the console's
# raw-mode bit and DOSBox's MEM (free conventional, upper, extended and
# expanded memory) the same after the run as before it.
#
# usage: check_prompt_keys.sh RUNNER EXE typekeys=TYPEKEYS.COM key=WORD -- [dosbox-run.sh options]
#   key   the BIOS key word typed: 011B Esc, 2E03 Ctrl-C
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

session keys --console --tail "" --copy "${expect[typekeys]}" \
    --before "TYPEKEYS ${expect[key]}" --before UMBLINK --before CONMODE --before MEM \
    --after SCREEN --after UMBLINK --after CONMODE --after MEM || finish "$dos_exe did not end with exit code 0"
drive=$work/keys/drive
screen=$work/screen.txt
screen_lines "$drive/AFTER1.TXT" > "$screen"
shown_files+=("$screen" "$drive/BEFORE1.TXT" "$drive/BEFORE4.TXT" "$drive/AFTER4.TXT")

[[ $(cat "$drive/BEFORE1.TXT") == "" ]] || fail "TYPEKEYS refused the key ${expect[key]}"
[[ $(cat "$drive/BEFORE2.TXT") == $(cat "$drive/AFTER2.TXT") ]] ||
    fail "UMB link state $(cat "$drive/AFTER2.TXT") after the run, $(cat "$drive/BEFORE2.TXT") before"
[[ $(cat "$drive/BEFORE3.TXT") == $(cat "$drive/AFTER3.TXT") ]] ||
    fail "console raw-mode bit $(cat "$drive/AFTER3.TXT") after the run, $(cat "$drive/BEFORE3.TXT") before"
cmp -s "$drive/BEFORE4.TXT" "$drive/AFTER4.TXT" || fail "MEM after the run differs from MEM before it"

# The screen: the map, then the first prompt with its line ended and the
# next command of the session right below it; nothing of the later pages.
grep -q 'Current Pgm    ZEPLOD.EXE' "$screen" || fail "the map is not on the screen"
prompts=$(grep -c '^ - More - ' "$screen")
(( prompts == 1 )) || fail "$prompts prompt lines on the screen, expected the first one only"
grep -A1 '^ - More - ' "$screen" | tail -n 1 | grep -q 'SCREEN > AFTER1.TXT$' ||
    fail "the prompt's line is not followed by the session's next command"
grep -q 'Press any key to return' "$screen" && fail "the report went on to its closing prompt"
finish "key ${expect[key]} at the first prompt ends the run, the machine as before"
