// TSR560.COM, a test tool: ends and stays resident with 23h paragraphs
// (560 bytes: its PSP and more than its code), keeping its environment, so
// that the map shows a TSR block of a size no other block has.

#undef i386
    .code16
    .arch i8086

    .text
    .globl  start
start:
    mov     $0x23, %dx         // paragraphs to keep
    mov     $0x3100, %ax       // terminate and stay resident, exit code 0
    int     $0x21
