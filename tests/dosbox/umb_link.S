// UMBLINK.COM, a test tool: prints DOS's UMB link state, 0 (upper memory
// not in the chain) or 1 (linked).

#undef i386
    .code16
    .arch i8086

    .text
    .globl  start
start:
    mov     $0x5802, %ax       // get the UMB link state into AL
    int     $0x21
    mov     %al, %dl
    add     $'0', %dl
    mov     $0x02, %ah         // write the character in DL
    int     $0x21
    mov     $0x4C00, %ax       // exit code 0
    int     $0x21
