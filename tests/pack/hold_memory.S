// HOLDMEM.COM, a test tool: stays resident and keeps all conventional memory
// but the number of paragraphs given in its command tail, which it leaves as
// one free block after itself ("HOLDMEM 2560" leaves 40 KB). The next
// program loaded then finds exactly that much.
//
// A .COM program owns the block from its PSP to the top of memory (PSP word
// 02h). Keeping K paragraphs with INT 21h AH=31h leaves a free block of
// top - PSP - K - 1 paragraphs: the 1 is the new block's header. Exit code 1
// when the tail holds no number or the number does not fit.

#undef i386
    .code16
    .arch i8086

    .text
    .globl  start
start:
    mov     $0x81, %si          // the command tail
    mov     0x80, %cl
    xor     %ch, %ch            // its length
    xor     %bx, %bx            // the number read
    xor     %dx, %dx            // digits seen
1:  jcxz    3f
    lodsb
    dec     %cx
    cmp     $' ', %al
    je      2f
    sub     $'0', %al
    cmp     $9, %al
    ja      fail
    mov     %bx, %di            // BX = BX * 10 + digit
    shl     %bx
    shl     %bx
    add     %di, %bx
    shl     %bx
    xor     %ah, %ah
    add     %ax, %bx
    inc     %dx
    jmp     1b
2:  test    %dx, %dx            // blanks before the number are skipped,
    jz      1b                  // the first one after it ends it
3:  test    %dx, %dx
    jz      fail

    mov     0x02, %ax           // top of memory
    mov     %cs, %dx
    sub     %dx, %ax            // paragraphs from the PSP to the top
    dec     %ax                 // the header of the block left free
    sub     %bx, %ax            // paragraphs to keep
    jb      fail
    cmp     $(end_of_program - start + 0x100 + 15) / 16, %ax
    jb      fail                // the program itself must stay
    mov     %ax, %dx
    mov     $0x3100, %ax
    int     $0x21

fail:
    mov     $usage, %dx
    mov     $0x09, %ah
    int     $0x21
    mov     $0x4C01, %ax
    int     $0x21

usage:
    .ascii  "usage: HOLDMEM PARAGRAPHS (free memory to leave, 1 paragraph = 16 bytes)\r\n$"
end_of_program:

    .section .note.GNU-stack, "", @progbits
