// TYPEKEYS.COM, a test tool: stays resident and types the keys of its
// command tail, one for each of the next INT 21h AH=07h calls, as a user
// who presses a key once the program waits would. Each key is a BIOS key
// word in hex (scan code, then character): "TYPEKEYS 011B" types Esc,
// "2E03" Ctrl-C. The key goes into the BIOS keyboard buffer (INT 16h
// AH=05h) just before DOS reads it, so DOS's own console input takes it
// from there; calls made after the last key are passed on untouched.
// At most 8 keys; exit code 1 when the tail holds none or a bad one.

#undef i386
    .code16
    .arch i8086

    .set    MAX_KEYS, 8

    .text
    .globl  start
start:
    jmp     install

old_21:     .long   0
key_count:  .word   0
key_next:   .word   0
keys:       .fill   MAX_KEYS, 2, 0

handler:
    cmp     $0x07, %ah
    jne     chain
    push    %ax
    push    %bx
    push    %cx
    mov     %cs:key_next, %bx
    cmp     %cs:key_count, %bx
    jae     done
    incw    %cs:key_next
    shl     %bx
    mov     %cs:keys(%bx), %cx
    mov     $0x05, %ah
    int     $0x16
done:
    pop     %cx
    pop     %bx
    pop     %ax
chain:
    ljmp    *%cs:old_21
resident_end:

install:
    mov     $0x81, %si          // the command tail
    mov     0x80, %cl
    xor     %ch, %ch
    xor     %bx, %bx            // the key being read
    xor     %dx, %dx            // its digits
1:  jcxz    4f
    lodsb
    dec     %cx
    cmp     $' ', %al
    je      3f
    cmp     $'9', %al
    jbe     2f
    and     $0xDF, %al          // a to f as A to F
    sub     $'A' - 10 - '0', %al
2:  sub     $'0', %al
    cmp     $15, %al
    ja      fail
    push    %cx
    mov     $4, %cl
    shl     %cl, %bx
    pop     %cx
    or      %al, %bl
    inc     %dx
    cmp     $4, %dx
    jne     1b
3:  test    %dx, %dx            // a blank, or four digits: the key is whole
    jz      1b
    cmp     $4, %dx
    jne     fail
    mov     key_count, %di
    cmp     $MAX_KEYS, %di
    jae     fail
    shl     %di
    mov     %bx, keys(%di)
    incw    key_count
    xor     %bx, %bx
    xor     %dx, %dx
    jmp     1b
4:  test    %dx, %dx
    jnz     3b
    cmpw    $0, key_count
    je      fail

    mov     $0x3521, %ax
    int     $0x21
    mov     %bx, old_21
    mov     %es, old_21 + 2
    mov     $handler, %dx
    mov     $0x2521, %ax
    int     $0x21
    mov     $(resident_end - start + 0x100 + 15) / 16, %dx
    mov     $0x3100, %ax
    int     $0x21

fail:
    mov     $usage, %dx
    mov     $0x09, %ah
    int     $0x21
    mov     $0x4C01, %ax
    int     $0x21

usage:
    .ascii  "usage: TYPEKEYS KEY... (BIOS key words in hex: 011B Esc, 2E03 Ctrl-C)\r\n$"

    .section .note.GNU-stack, "", @progbits
