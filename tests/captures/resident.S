// RESIDENT.COM, a test tool: the smallest resident program, which keeps its
// PSP and one paragraph of its own (272 bytes) with INT 21h AH=31h and does
// nothing else. The capture dosbox-resident-lh is the default DOSBox machine
// after "LH RESIDENT.COM": one program more, in upper memory.

#undef i386
    .code16
    .arch i8086

    .text
    .globl  start
start:
    mov     $0x11, %dx          // paragraphs to keep: the PSP and this code
    mov     $0x3100, %ax        // terminate and stay resident, exit code 0
    int     $0x21
