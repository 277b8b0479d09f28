// HOOK2E.COM, a test tool: points INT 2Eh (the shell's back door) at an
// IRET of its own and stays resident with 12h paragraphs (288 bytes), so
// that the shell the report names must be found through that vector.

#undef i386
    .code16
    .arch i8086

    .text
    .globl  start
start:
    mov     $handler, %dx      // DS:DX = the new INT 2Eh handler
    mov     $0x252E, %ax       // set interrupt vector 2Eh
    int     $0x21
    mov     $0x12, %dx         // paragraphs to keep
    mov     $0x3100, %ax       // terminate and stay resident, exit code 0
    int     $0x21
handler:
    iret
