// QUIT.COM, the last command of a QEMU run (scripts/qemu-run.sh): flushes
// DOS's buffers, then writes 2Ah to the debug-exit port F4h, which ends
// QEMU with status 85; without that device it exits with errorlevel 1.

#undef i386
    .code16
    .arch i8086

    .text
    .globl  start
start:
    mov     $0x0D, %ah         // disk reset: write the buffers out
    int     $0x21
    mov     $0x2A, %al
    out     %al, $0xF4
    mov     $0x4C01, %ax       // exit code 1
    int     $0x21
