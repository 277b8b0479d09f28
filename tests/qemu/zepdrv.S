// ZEPDRV.SYS, a test tool: the smallest character device driver (ZEPDRV$),
// which answers every request "done" and keeps only itself. Loaded with
// DEVICEHIGH, its block lies in upper memory with its header in DOS's
// device chain. Linked like a .COM at 100h, so every address in it is
// taken from the start of the file.

#undef i386
    .code16
    .arch i8086

    .text
    .globl  start
start:
    .word   0xFFFF, 0xFFFF      // next driver: filled in by DOS
    .word   0x8000              // a character device
    .word   strategy - start
    .word   interrupt - start
    .ascii  "ZEPDRV$ "
request:
    .word   0, 0

strategy:                       // ES:BX: the request header
    mov     %bx, %cs:(request - start)
    mov     %es, %cs:(request - start + 2)
    lret

interrupt:
    push    %ds
    push    %bx
    lds     %cs:(request - start), %bx
    cmpb    $0, 2(%bx)          // command 0, init: the driver ends here
    jne     1f
    movw    $(end - start), 14(%bx)
    mov     %cs, 16(%bx)
1:  movw    $0x0100, 3(%bx)     // status: done
    pop     %bx
    pop     %ds
    lret
end:
