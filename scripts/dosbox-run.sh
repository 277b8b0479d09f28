#!/usr/bin/env bash
# Runs a DOS program of the project in DOSBox without a window and prints, on
# standard output, the raw bytes the program wrote to its standard output
# (redirected inside DOS to a file). Exits with the program's DOS exit code,
# or with 124 when DOSBox had to be stopped and 125 when the run failed.
# With --boot it boots a DOS floppy image instead and waits for its mark.
# The one place that writes a DOSBox configuration (bench.sh runs through it).
set -euo pipefail

usage() {
    cat <<'EOF'
usage: dosbox-run.sh [options] [PROGRAM]

Runs PROGRAM TAIL > OUT.TXT on drive C: of a fresh DOSBox and prints OUT.TXT.
PROGRAM defaults to build/ZEPLOD.EXE of the repo (or $ZEPLOD_EXE); it keeps
its file name, upper-cased.

  --tail TEXT          the command tail, as typed at a DOS prompt after the
                       program name (a % stays a %; <, > and | are the shell's;
                       the last one given counts)
  --run-tail TEXT      instead of --tail, given N times: the program runs N
                       times in the one session, run i in the folder C:\Ri
                       (where it writes its files) with the i-th tail; each
                       run's output and exit code stay in Ri/OUT.TXT and
                       Ri/RC.TXT of the drive (read them with --keep), nothing
                       is printed, and the exit code is 0 when every run left
                       both
  --memsize MB         memory size (default 16)
  --xms true|false     XMS driver (default true)
  --ems true|false     EMS driver (default true)
  --umb true|false     upper memory blocks (default true)
  --machine TYPE       hercules, cga, tandy, pcjr, ega, vgaonly, svga_s3 (default) ...
  --cpu TYPE           DOSBox cputype: auto (default), 386, 486_slow, pentium_slow ...
  --cycles N           N instructions a millisecond ("cycles=fixed N"; default
                       1000000, more than the host runs: as fast as it can)
  --ver X.Y            DOS version to report: "ver set X Y" (e.g. 2.11, 3.30; default 5.0)
  --set NAME=VALUE     an environment variable (repeatable), e.g. --set OS=DRDOS
  --before COMMAND     a DOS command run before the program (repeatable), e.g. MEM
  --before-log FILE    write what the --before commands printed to FILE
  --after COMMAND      a DOS command run after the program (repeatable), e.g. MEM
  --after-log FILE     write what the --after commands printed to FILE
  --copy FILE          copy FILE to drive C: too (repeatable)
  --console            leave the program's standard output on the console (the
                       DOSBox screen), so that it pages and waits for keys;
                       OUT.TXT stays empty
  --boot IMAGE         boot the raw floppy IMAGE (written in place) instead of
                       running PROGRAM on DOSBox's DOS: the booted system's
                       AUTOEXEC.BAT does the work and ends it by writing
                       DONE.TXT into the image's root, which ends DOSBox
                       (exit 0; 124 when the mark did not come in time)
  --timeout SECONDS    stop DOSBox after this long (default 60)
  --keep DIR           keep the DOS drive, config and log in DIR (for debugging)
  -h, --help           this text

ZEPLOD_DOSBOX_PRELOAD names a library to preload into DOSBox alone (the
build's dosbox-nologo.so, which the tests give: it skips DOSBox 0.74's
start-up logo, 0.6 s of CPU time a session).
EOF
}

die() {
    echo "dosbox-run.sh: $*" >&2
    exit 125
}

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
program=${ZEPLOD_EXE:-$repo_root/build/ZEPLOD.EXE}
memsize=16
xms=true
ems=true
umb=true
machine=svga_s3
cpu=auto
# DOSBox's "cycles=max" starts low and ramps up slowly: over a run of a few
# seconds it ran like a fixed 30,000 instructions a millisecond, and the runs slept
# most of their time (ZEPCAP.EXE: 5 s, 1.7 s of it on the CPU). A fixed
# count beyond what the host can run keeps DOSBox on the CPU; the guest's
# clock follows the instructions run, as it does with any fixed count.
cycles=1000000
boot_image=
ver=
timeout_seconds=60
keep=
before_log=
after_log=
env_lines=()
before=()
after=()
copies=()
tail_text=
tails=()
program_given=0
console=0

need_value() {
    [[ $# -ge 2 ]] || die "$1 needs a value"
}

while [[ $# -gt 0 ]]; do
    case $1 in
        --tail) need_value "$@"; tail_text=$2; shift 2 ;;
        --run-tail) need_value "$@"; tails+=("$2"); shift 2 ;;
        --memsize) need_value "$@"; memsize=$2; shift 2 ;;
        --xms) need_value "$@"; xms=$2; shift 2 ;;
        --ems) need_value "$@"; ems=$2; shift 2 ;;
        --umb) need_value "$@"; umb=$2; shift 2 ;;
        --machine) need_value "$@"; machine=$2; shift 2 ;;
        --cpu) need_value "$@"; cpu=$2; shift 2 ;;
        --cycles) need_value "$@"; cycles=$2; shift 2 ;;
        --boot) need_value "$@"; boot_image=$2; shift 2 ;;
        --ver) need_value "$@"; ver=$2; shift 2 ;;
        --set) need_value "$@"; env_lines+=("$2"); shift 2 ;;
        --before) need_value "$@"; before+=("$2"); shift 2 ;;
        --before-log) need_value "$@"; before_log=$2; shift 2 ;;
        --after) need_value "$@"; after+=("$2"); shift 2 ;;
        --after-log) need_value "$@"; after_log=$2; shift 2 ;;
        --copy) need_value "$@"; copies+=("$2"); shift 2 ;;
        --console) console=1; shift ;;
        --timeout) need_value "$@"; timeout_seconds=$2; shift 2 ;;
        --keep) need_value "$@"; keep=$2; shift 2 ;;
        -h|--help) usage; exit 0 ;;
        -*) die "unknown option $1 (see --help)" ;;
        *)
            (( program_given == 0 )) || die "one program only: $1"
            program=$1
            program_given=1
            shift
            ;;
    esac
done

command -v dosbox >/dev/null || die "dosbox is not installed (Debian package dosbox)"
if [[ -n $boot_image ]]; then
    [[ -f $boot_image ]] || die "no floppy image at $boot_image"
    command -v mtype >/dev/null || die "--boot needs mtools (Debian package mtools)"
else
    [[ -f $program ]] || die "no DOS program at $program"
fi
for flag in "$xms" "$ems" "$umb"; do
    [[ $flag == true || $flag == false ]] || die "--xms, --ems and --umb take true or false"
done
[[ $memsize =~ ^[0-9]+$ ]] || die "--memsize takes a number of MB"
[[ $timeout_seconds =~ ^[0-9]+$ ]] || die "--timeout takes a number of seconds"
[[ $cycles == max || $cycles =~ ^[0-9]+$ ]] || die "--cycles takes a number"
cycles_line="cycles=$cycles"
[[ $cycles == max ]] || cycles_line="cycles=fixed $cycles"

dos_name=$(basename "$program" | tr '[:lower:]' '[:upper:]')
[[ $dos_name =~ ^[A-Z0-9_~-]{1,8}(\.[A-Z0-9_~-]{1,3})?$ ]] || die "$dos_name is no 8.3 DOS file name"

ver_line=
if [[ -n $ver ]]; then
    [[ $ver =~ ^([0-9]+)\.([0-9]+)$ ]] || die "--ver takes MAJOR.MINOR, e.g. 3.30"
    ver_line="ver set ${BASH_REMATCH[1]} ${BASH_REMATCH[2]}"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/dosbox-run.XXXXXX")
cleanup() {
    if [[ -n $keep ]]; then
        mkdir -p "$keep" && cp -r "$work"/. "$keep"/
    fi
    rm -rf "$work"
}
trap cleanup EXIT
drive=$work/drive
mkdir -p "$drive"
[[ -n $boot_image ]] || cp "$program" "$drive/$dos_name"
for f in ${copies[@]+"${copies[@]}"}; do
    [[ -f $f ]] || die "no file $f to copy"
    cp "$f" "$drive/$(basename "$f" | tr '[:lower:]' '[:upper:]')"
done

# The program runs from a batch file, so that its exit code can be read with
# IF ERRORLEVEL (true for the code and every higher one) into RC.TXT. The
# DOSBox shell opens a redirection even when the IF is false, hence the jumps.
# write_run_bat COMMAND: the batch file that runs COMMAND.
write_run_bat() {
    printf '@ECHO OFF\r\n'
    if (( console )); then
        printf '%s\r\n' "$1"
    else
        printf '%s\r\n' "$1 > OUT.TXT"
    fi
    for ((code = 255; code >= 1; code--)); do
        printf 'IF ERRORLEVEL %d GOTO E%d\r\n' "$code" "$code"
    done
    for ((code = 0; code <= 255; code++)); do
        printf ':E%d\r\nECHO %d >RC.TXT\r\nGOTO END\r\n' "$code" "$code"
    done
    printf ':END\r\n'
}
runs=${#tails[@]}
(( runs == 0 || ! console )) || die "--console takes --tail, not --run-tail"
if (( runs == 0 )); then
    write_run_bat "$dos_name ${tail_text//%/%%}" > "$drive/RUN.BAT"
else
    for ((i = 1; i <= runs; i++)); do
        mkdir -p "$drive/R$i"
        write_run_bat "C:\\$dos_name ${tails[i - 1]//%/%%}" > "$drive/R$i/RUN.BAT"
    done
fi
(( console )) && : > "$drive/OUT.TXT"

# write_conf AUTOEXEC-LINES...: the configuration of the machine, every
# device the runs do not need switched off, then the [autoexec] lines.
conf=$work/dosbox.conf
write_conf() {
    cat <<EOF
[sdl]
fullscreen=false
output=surface
autolock=false
[dosbox]
machine=$machine
memsize=$memsize
[cpu]
core=normal
cputype=$cpu
$cycles_line
[mixer]
nosound=true
[midi]
mpu401=none
mididevice=none
[sblaster]
sbtype=none
[gus]
gus=false
[speaker]
pcspeaker=false
tandy=off
disney=false
[joystick]
joysticktype=none
[serial]
serial1=disabled
serial2=disabled
serial3=disabled
serial4=disabled
[dos]
xms=$xms
ems=$ems
umb=$umb
keyboardlayout=none
[autoexec]
EOF
    printf '%s\n' "$@"
}

dosbox_env=(HOME="$work" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy)
# Into DOSBox only: the programs the checks run beside it (the sanitized
# zeplod) must not load it.
if [[ -n ${ZEPLOD_DOSBOX_PRELOAD:-} ]]; then
    [[ -f $ZEPLOD_DOSBOX_PRELOAD ]] || die "no library $ZEPLOD_DOSBOX_PRELOAD (ZEPLOD_DOSBOX_PRELOAD)"
    dosbox_env+=(LD_PRELOAD="$ZEPLOD_DOSBOX_PRELOAD")
fi

# A booted system does not end DOSBox: it is stopped once the mark is on the
# image (one second more for DOS to finish writing), or at the timeout.
if [[ -n $boot_image ]]; then
    write_conf "boot \"$boot_image\"" > "$conf"
    (cd "$work" && exec env "${dosbox_env[@]}" dosbox -noconsole -conf "$conf" > "$work/dosbox.log" 2>&1 < /dev/null) &
    dosbox_pid=$!
    marked=0
    for ((s = 0; s < timeout_seconds; s++)); do
        sleep 1
        if mtype -i "$boot_image" ::/DONE.TXT 2>/dev/null | grep -q .; then
            marked=1
            sleep 1
            break
        fi
        kill -0 "$dosbox_pid" 2>/dev/null || break
    done
    kill "$dosbox_pid" 2>/dev/null || true
    wait "$dosbox_pid" 2>/dev/null || true
    if (( ! marked )); then
        echo "dosbox-run.sh: the booted system left no DONE.TXT within $timeout_seconds s" >&2
        exit 124
    fi
    exit 0
fi

autoexec=("mount c \"$drive\"" "c:")
[[ -n $ver_line ]] && autoexec+=("$ver_line")
for line in ${env_lines[@]+"${env_lines[@]}"}; do
    autoexec+=("set $line")
done
n=0
for command in ${before[@]+"${before[@]}"}; do
    n=$((n + 1))
    autoexec+=("$command > BEFORE$n.TXT")
done
if (( runs == 0 )); then
    autoexec+=("call RUN.BAT")
else
    for ((i = 1; i <= runs; i++)); do
        autoexec+=("cd \\R$i" "call RUN.BAT" "cd \\")
    done
fi
n=0
for command in ${after[@]+"${after[@]}"}; do
    n=$((n + 1))
    autoexec+=("$command > AFTER$n.TXT")
done
autoexec+=("exit")
write_conf "${autoexec[@]}" > "$conf"

status=0
(
    cd "$work"
    env "${dosbox_env[@]}" timeout -k 5 "$timeout_seconds" dosbox -noconsole -conf "$conf" > "$work/dosbox.log" 2>&1 < /dev/null
) || status=$?

if [[ $status -eq 124 || $status -eq 137 ]]; then
    echo "dosbox-run.sh: DOSBox did not finish within $timeout_seconds s" >&2
    exit 124
fi
if [[ $status -ne 0 ]]; then
    tail -n 20 "$work/dosbox.log" >&2
    die "DOSBox failed with exit code $status"
fi

if [[ -n $before_log ]]; then
    : > "$before_log"
    for ((i = 1; i <= ${#before[@]}; i++)); do
        [[ -f $drive/BEFORE$i.TXT ]] && cat "$drive/BEFORE$i.TXT" >> "$before_log"
    done
fi
if [[ -n $after_log ]]; then
    : > "$after_log"
    for ((i = 1; i <= ${#after[@]}; i++)); do
        [[ -f $drive/AFTER$i.TXT ]] && cat "$drive/AFTER$i.TXT" >> "$after_log"
    done
fi

if (( runs > 0 )); then
    for ((i = 1; i <= runs; i++)); do
        [[ -f $drive/R$i/OUT.TXT && -f $drive/R$i/RC.TXT ]] || {
            tail -n 20 "$work/dosbox.log" >&2
            die "run $i of $dos_name did not run (no output file or exit code)"
        }
    done
    exit 0
fi
[[ -f $drive/OUT.TXT && -f $drive/RC.TXT ]] || {
    tail -n 20 "$work/dosbox.log" >&2
    die "$dos_name did not run (no output file or exit code)"
}
cat "$drive/OUT.TXT"
code=$(tr -dc '0-9' < "$drive/RC.TXT")
exit "$code"
