#!/usr/bin/env bash
# Boots a DOS floppy image in a headless QEMU, runs DOS command lines in it
# from AUTOEXEC.BAT, each with its standard output redirected to a file, and
# copies those files out. The image is unpacked afresh for every boot; the
# .gz files are never written.
set -euo pipefail

usage() {
    cat <<'EOF2'
usage: qemu-run.sh [options] IMAGE COMMAND...

IMAGE is plain, himem, jemm or msdos2 (tests/dos-images/), opendos, edrdos
or edrdos-jemm (from ../shared/dos-images/ beside the repository, when they
are there), or the path
of a gzipped floppy image. Each COMMAND is one DOS command line, such as
"ZEPLOD.EXE /N"; its standard output goes to OUTn.TXT (n = 1, 2, ...) in DIR,
and the numbers of the commands that ended with an exit code other than 0
to FAILED.TXT there, one a line.
The programs given with --copy are on drive A:, and QUIT.COM, which ends
the run ($ZEPLOD_QUIT_COM, by default build/QUIT.COM of the repository).

  --copy FILE       copy FILE to A:\ (repeatable); the name is upper-cased
  --out DIR         where OUTn.TXT are put (default: the current directory)
  --drive-b         an empty 1.44 MB floppy as B:, whose files are copied
                    into DIR/B after the run (for ZEPCAP.EXE's capture)
  --timeout SECONDS stop QEMU after this long (default 60)
  --memory MB       the machine's memory (default 16)
  --icount          run the guest by instruction count (-icount shift=3, no
                    sleeping): the guest's clocks, the timer chip included,
                    count its instructions, the same from boot to boot
  -h, --help        this text

Exits 0 when every command ran and QEMU was ended by the last batch line,
124 when QEMU had to be stopped (a hang), 125 when the run itself failed.
EOF2
}

die() { echo "qemu-run.sh: $*" >&2; exit 125; }

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out_dir=.
timeout_seconds=60
drive_b=0
icount_args=()
memory_mb=16
copies=()
while [ $# -gt 0 ]; do
    case $1 in
        --copy) copies+=("$2"); shift 2 ;;
        --out) out_dir=$2; shift 2 ;;
        --drive-b) drive_b=1; shift ;;
        --memory) memory_mb=$2; shift 2 ;;
        --icount) icount_args=(-icount "shift=3,align=off,sleep=off"); shift ;;
        --timeout) timeout_seconds=$2; shift 2 ;;
        -h|--help) usage; exit 0 ;;
        -*) die "unknown option $1" ;;
        *) break ;;
    esac
done
[ $# -ge 2 ] || { usage >&2; exit 125; }
image=$1
shift

case $image in
    plain|himem|jemm|msdos2) gz=$repo_root/tests/dos-images/$image.img.gz ;;
    opendos|edrdos|edrdos-jemm) gz=$repo_root/../shared/dos-images/$image.img.gz ;;
    *) gz=$image ;;
esac
[ -f "$gz" ] || die "no image $gz"
command -v qemu-system-i386 >/dev/null || die "qemu-system-i386 is not installed (bash scripts/setup.sh)"
command -v mcopy >/dev/null || die "mtools is not installed (bash scripts/setup.sh)"
# QUIT.COM (tools/quit.S), the batch's last line, ends QEMU through its
# debug-exit port once DOS's buffers are written.
quit_com=${ZEPLOD_QUIT_COM:-$repo_root/build/QUIT.COM}
[ -f "$quit_com" ] || die "no QUIT.COM at $quit_com (build first, or set ZEPLOD_QUIT_COM)"

# msdos2's boot sector says media F0h and its FAT F8h; MS-DOS 2 knows no long names.
export MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
gunzip -c "$gz" > "$work/disk.img" || die "cannot unpack $gz"


# MS-DOS 2's COMMAND.COM knows no "@" and runs nothing given with a path.
echo_off='@ECHO OFF'
[ "$(basename "$gz")" = msdos2.img.gz ] && echo_off='ECHO OFF'
{
    printf '%s\r\n' "$echo_off"
    n=0
    for c in "$@"; do
        n=$((n + 1))
        printf '>A:\\OUT%d.TXT %s\r\n' "$n" "$c"
        printf 'IF ERRORLEVEL 1 ECHO FAILED %d.>>A:\\FAILED.TXT\r\n' "$n"
    done
    printf 'QUIT.COM\r\n'
} > "$work/AUTOEXEC.BAT"

put() { mcopy -o -i "$work/disk.img" "$1" "::/$2" || die "cannot copy $1 onto the image (full?)"; }
put "$quit_com" QUIT.COM
put "$work/AUTOEXEC.BAT" AUTOEXEC.BAT
for f in "${copies[@]}"; do
    put "$f" "$(basename "$f" | tr '[:lower:]' '[:upper:]')"
done

drive_b_args=()
if [ $drive_b = 1 ]; then
    dd if=/dev/zero of="$work/b.img" bs=1024 count=1440 status=none
    mformat -i "$work/b.img" -f 1440 :: || die "cannot format drive B:"
    drive_b_args=(-drive "if=floppy,index=1,format=raw,file=$work/b.img")
fi

status=0
timeout "$timeout_seconds" qemu-system-i386 -m "$memory_mb" -display none -vga std -nic none \
    -serial none -parallel none -monitor none \
    -drive "if=floppy,index=0,format=raw,file=$work/disk.img" "${drive_b_args[@]}" -boot a \
    -device isa-debug-exit,iobase=0xf4,iosize=0x04 -no-reboot "${icount_args[@]}" || status=$?

mkdir -p "$out_dir"
for ((i = 1; i <= $#; i++)); do
    mcopy -n -i "$work/disk.img" "::/OUT$i.TXT" "$out_dir/OUT$i.TXT" 2>/dev/null || true
done
# The numbers of the commands that ended with a non-zero exit code, one a line.
mcopy -n -i "$work/disk.img" ::/FAILED.TXT "$out_dir/FAILED.TXT" 2>/dev/null || true
if [ $drive_b = 1 ]; then
    mkdir -p "$out_dir/B"
    mcopy -n -s -i "$work/b.img" '::/*' "$out_dir/B/" 2>/dev/null || true
fi
case $status in
    85) exit 0 ;;
    124) echo "qemu-run.sh: QEMU stopped after $timeout_seconds s: a hang, or DOS waiting" >&2; exit 124 ;;
    *) die "QEMU ended with status $status" ;;
esac
