#!/usr/bin/env bash
# A key that leaves the pager: ZEPLOD runs on the console (no /N) and, at
# its first " - More - " prompt (on DOSBox's default machine the map fits
# one page: the prompt before the sections), TYPEKEYS.COM types the key.
# The run must end there with exit code 0, the prompt's line ended, and the
# machine as a full run leaves it: the UMB link state, the console's
# raw-mode bit and DOSBox's MEM (free conventional, upper, extended and
# expanded memory) the same after the run as before it.
#
# With ZEPCAP.EXE as EXE and zeplod=ZEPLOD given, the capture must have
# recorded the key, and its replay must end at the same prompt, exit 0.
#
# usage: check_prompt_keys.sh RUNNER EXE typekeys=TYPEKEYS.COM key=WORD [zeplod=ZEPLOD] -- [dosbox-run.sh options]
#   key   the BIOS key word typed: 011B Esc, 2E03 Ctrl-C
# shellcheck source=tests/dosbox/common.sh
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
grep -q "Current Pgm    $dos_exe" "$screen" || fail "the map is not on the screen"
prompts=$(grep -c '^ - More - ' "$screen")
(( prompts == 1 )) || fail "$prompts prompt lines on the screen, expected the first one only"
# (ZEPCAP.EXE says first that it saved the capture.)
grep -A1 '^ - More - ' "$screen" | tail -n 1 | grep -q 'SCREEN > AFTER1.TXT$\|^ZEPCAP: saved ' ||
    fail "the prompt's line is not followed by the session's next command"
grep -q 'Press any key to return' "$screen" && fail "the report went on to its closing prompt"
if [[ -n ${expect[zeplod]-} ]]; then
    key_byte=${expect[key]:2:2}
    grep -q "\"typed\": \[\"$key_byte\"\]" "$drive/ZEPCAP.JSN" ||
        fail "the capture did not record the key $key_byte: $(grep -o '"keys".*' "$drive/ZEPCAP.JSN")"
    "${expect[zeplod]}" --machine "$drive/ZEPCAP.JSN" > "$work/replay.out" 2> "$work/replay.err" < /dev/null
    status=$?
    (( status == 0 )) || fail "the replay exited with $status: $(cat "$work/replay.err")"
    LC_ALL=C grep -c $' - More - ' "$work/replay.out" | grep -qx 1 || fail "the replay shows more than the first prompt"
    [[ $(tail -c 2 "$work/replay.out" | od -An -tx1 | tr -d ' ') == 0d0a ]] ||
        fail "the replay does not end with the prompt's line ended"
fi
finish "key ${expect[key]} at the first prompt ends the run, the machine as before"
