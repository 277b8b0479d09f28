// SCREEN.COM, a test tool: writes the 80x25 colour text screen (4000
// bytes, character and attribute of each cell) to standard output.

#undef i386
    .code16
    .arch i8086

    .text
    .globl  start
start:
    push    %ds
    mov     $0xB800, %ax       // the colour text buffer
    mov     %ax, %ds
    mov     $0x40, %ah         // write to a handle
    mov     $1, %bx            // standard output
    mov     $4000, %cx
    xor     %dx, %dx            // from B800:0000
    int     $0x21
    pop     %ds
    mov     $0x4C00, %ax       // exit code 0
    int     $0x21
