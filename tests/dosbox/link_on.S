// LINKON.COM, a test tool: links the upper memory blocks into the DOS
// chain.

#undef i386
    .code16
    .arch i8086

    .text
    .globl  start
start:
    mov     $0x5803, %ax       // set the UMB link state
    mov     $0x0001, %bx       // linked
    int     $0x21
    mov     $0x4C00, %ax       // exit code 0
    int     $0x21
