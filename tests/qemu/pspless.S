// PSPLESS.COM, a test tool: a resident program that writes over the start
// of its own PSP, as CTMOUSE does (28 31 D4 CF where INT 20h stood), then
// keeps its PSP and this code (272 bytes) with INT 21h AH=31h. Loaded high,
// its block owns itself like a driver's, but no device header lies in it.

#undef i386
    .code16
    .arch i8086

    .text
    .globl  start
start:
    movw    $0x3128, %cs:0      // 28 31
    movw    $0xCFD4, %cs:2      // D4 CF
    mov     $0x11, %dx          // paragraphs to keep: the PSP and this code
    mov     $0x3100, %ax        // terminate and stay resident, exit code 0
    int     $0x21
