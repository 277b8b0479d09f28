#!/usr/bin/env bash
# Boots one DOS image in QEMU, runs ZEPLOD.EXE with no switch, with /N, with
# /C /L and with /P /N in that one boot, and checks that each run ended with
# exit code 0 and that each report holds the lines of the machine's facts
# file, in their order, byte for byte (CR LF line ends; form feeds are page
# breaks). In a facts line, {tail} stands for the run's switches as the
# program's command line shows them (" /N", " /C /L", or nothing), a line
# ending in * stands for every line that begins with the text before it,
# and a line that starts with "/P " is one of the /P run only. Last in the
# same boot FreeDOS MEM /C lists the modules it finds: each program on its
# list must have the same three figures on the line of the same name in the
# owners' table of /P, and the upper free memory must agree.
# A facts file may also set up the machine and call witnesses:
#   %file NAME     the lines up to %end become file NAME on A: (CR LF),
#                  such as a CONFIG.SYS or a batch file
#   %prefix TEXT   the four runs are "TEXT", "TEXT /N", "TEXT /C /L" and
#                  "TEXT /P /N" instead of "ZEPLOD.EXE ..." (a batch file
#                  that starts it)
#   %memory MB     the machine's memory (default 16 MB)
#   %copy NAME     the test program NAME, built beside ZEPLOD.EXE, on A:
#   %run COMMAND   one more command in the same boot, after the four runs
#                  (FreeDOS MEM is on A: as FDMEM.EXE); the facts lines after
#                  it, up to the next %run, are looked for in its output
# usage: check_image.sh QEMU_RUN ZEPLOD_EXE IMAGE FACTS
# Exit 77 (skipped) when the image is not there (the images taken from
# ../shared/dos-images are not vendored).
set -euo pipefail
run=$1 exe=$2 image=$3 facts=$4
repo_root=$(cd "$(dirname "$run")/.." && pwd)
case $image in
    opendos|edrdos|edrdos-jemm)
        if [ ! -f "$repo_root/../shared/dos-images/$image.img.gz" ]; then
            echo "SKIPPED: no ../shared/dos-images/$image.img.gz beside the repository (not vendored)"
            exit 77
        fi ;;
esac
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
mkdir "$out/files"

# The facts file's directives: files to put on A:, the runs' prefix, the
# witnesses' commands; each command's facts go to their own file.
prefix=ZEPLOD.EXE
memory=16
extra=()
copies=(--copy "$exe")
file=
: > "$out/facts0"
section=$out/facts0
while IFS= read -r line || [ -n "$line" ]; do
    if [ -n "$file" ]; then
        if [ "$line" = %end ]; then file=; else printf '%s\r\n' "$line" >> "$file"; fi
        continue
    fi
    case $line in
        "%file "*) file=$out/files/${line#%file }; : > "$file" ;;
        "%prefix "*) prefix=${line#%prefix } ;;
        "%memory "*) memory=${line#%memory } ;;
        "%copy "*) copies+=(--copy "$(dirname "$exe")/${line#%copy }") ;;
        "%run "*) extra+=("${line#%run }"); section=$out/facts${#extra[@]}; : > "$section" ;;
        *) printf '%s\n' "$line" >> "$section" ;;
    esac
done < "$facts"
for f in "$out"/files/*; do
    [ -e "$f" ] && copies+=(--copy "$f")
done
copies+=(--copy "$repo_root/tests/peers/FDMEM.EXE")
# FreeDOS MEM refuses MS-DOS 2.00 (it ends with an error there).
witness=("FDMEM.EXE /C")
[ "$image" = msdos2 ] && witness=()

tails=("" "/N" "/C /L" "/P /N")
bash "$run" --memory "$memory" "${copies[@]}" --out "$out" "$image" "$prefix" "$prefix /N" "$prefix /C /L" "$prefix /P /N" \
    ${extra[@]+"${extra[@]}"} ${witness[@]+"${witness[@]}"}
failed=0
# (MS-DOS 2 and FreeCOM may leave the file empty where no run failed.)
if [ -f "$out/FAILED.TXT" ] && grep -q FAILED "$out/FAILED.TXT"; then
    echo "runs with a non-zero exit code: $(tr -d '\r' < "$out/FAILED.TXT" | tr '\n' ' ')"
    failed=1
fi

# check NAME REPORT FACTS TAIL: the facts' lines in the report, in order.
check() {
    local name=$1 report=$2 facts=$3 tail=$4 missing
    if [ ! -s "$report" ]; then
        echo "$name: no report"
        failed=1
        return
    fi
    # Every line must end in CR LF; the facts are compared without the CR.
    if [ "$(tr -cd '\n' < "$report" | wc -c)" != "$(grep -c $'\r$' "$report" || true)" ]; then
        echo "$name: a line not ended by CR LF"
        failed=1
    fi
    missing=$(awk -v facts="$facts" -v tail="$tail" '
        BEGIN {
            while ((getline f < facts) > 0)
                if (f !~ /^#/ && f != "") {
                    if (f ~ /^\/P /) { if (tail !~ /\/P/) continue; f = substr(f, 4) }
                    k = index(f, "{tail}"); if (k) f = substr(f, 1, k - 1) tail substr(f, k + 6); want[++n] = f
                }
            i = 1
        }
        { gsub(/\f/, ""); sub(/\r$/, "")
          if (i <= n && (want[i] ~ /\*$/ ? index($0, substr(want[i], 1, length(want[i]) - 1)) == 1 : $0 == want[i])) i++ }
        END { if (i <= n) print want[i] }' "$report")
    if [ -n "$missing" ]; then
        echo "$name: line not found (in its place):"
        echo "  [$missing]"
        echo "the report:"
        tr -d '\f\r' < "$report" | grep -v '^ *$' | sed 's/^/  |/'
        failed=1
    fi
}
for n in 1 2 3 4; do
    check "ZEPLOD.EXE ${tails[n-1]}" "$out/OUT$n.TXT" "$out/facts0" "${tails[n-1]:+ ${tails[n-1]}}"
done
for ((n = 1; n <= ${#extra[@]}; n++)); do
    check "${extra[n-1]}" "$out/OUT$((n + 4)).TXT" "$out/facts$n" ""
done

# FreeDOS MEM /C as a witness of the owners' table, on the lines both have:
# the programs (MEM lists the device drivers in DOS's area apart, which the
# table counts with DOS, and counts its own memory as free). Its figures
# have thousands separators.
mem=$out/OUT$((5 + ${#extra[@]})).TXT
if [ ${#witness[@]} = 1 ] && [ -s "$mem" ] && grep -q "Modules using memory below 1 MB" "$mem"; then
    disagree=$(tr -d '\r\f' < "$out/OUT4.TXT" | awk -v witness="$mem" '
        BEGIN {
            while ((getline l < witness) > 0) {
                gsub(/\r/, "", l)
                if (l ~ /^  --------/) { in_modules = 1; continue }
                if (!in_modules) continue
                if (l == "") break
                gsub(/,/, "", l); split(l, f, " +")
                name[++n] = toupper(f[2]); total[n] = f[3]; cnv[n] = f[5]; umb[n] = f[7]
            }
        }
        /Program Memory Summary/ { table = 1; next }
        # A line of the table: the owner column (blank but for a program),
        # the three figures, the name.
        table && $1 != "Owner" && $1 != "-----" && $1 != "Total" && NF >= 4 {
            split(substr($0, 8), f, " +")
            shown = toupper(f[5]); sub(/\..*/, "", shown)
            line[shown] = f[2] " " f[3] " " f[4]; times[shown]++
            if (f[5] == "[Free]") free_umb = f[3]
        }
        END {
            if (!table) { print "no owners table"; exit }
            for (i = 1; i <= n; i++) {
                if (name[i] == "SYSTEM") continue
                if (name[i] == "FREE") { if (umb[i] != free_umb) print "free upper memory: MEM " umb[i] ", ZEPLOD " free_umb; continue }
                # (A name the table shows twice, such as nested shells, is
                # no witness: MEM runs in a boot of its own command.)
                if (times[name[i]] > 1) { ambiguous = 1; continue }
                if (!(name[i] in line)) continue
                want = cnv[i] " " umb[i] " " total[i]
                if (line[name[i]] != want) print name[i] ": MEM " want ", ZEPLOD " line[name[i]]
                both++
            }
            if (!both && !ambiguous) print "no program on both lists"
        }')
    if [ -n "$disagree" ]; then
        echo "FreeDOS MEM /C and the owners' table disagree:"
        echo "$disagree" | sed 's/^/  /'
        tr -d '\r' < "$mem" | sed 's/^/  MEM |/'
        failed=1
    fi
elif [ ${#witness[@]} = 1 ]; then
    echo "FreeDOS MEM /C gave no list of modules"
    failed=1
fi
agrees=
[ ${#witness[@]} = 1 ] && agrees="; FreeDOS MEM /C agrees"
[ $failed = 0 ] && echo "$image: 4 reports and ${#extra[@]} witness runs, each as the facts say$agrees"
exit $failed
