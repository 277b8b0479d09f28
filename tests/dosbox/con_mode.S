// CONMODE.COM, a test tool: prints the raw-mode bit (20h) of the device
// information of handle 0, the console: 0 (cooked) or 1 (raw).

#undef i386
    .code16
    .arch i8086

    .text
    .globl  start
start:
    mov     $0x4400, %ax       // IOCTL: get device information into DX
    xor     %bx, %bx            // handle 0
    int     $0x21
    mov     %dl, %al
    and     $0x20, %al         // the raw-mode bit
    mov     $5, %cl
    shr     %cl, %al
    add     $'0', %al
    mov     %al, %dl
    mov     $0x02, %ah         // write the character in DL
    int     $0x21
    mov     $0x4C00, %ax       // exit code 0
    int     $0x21
