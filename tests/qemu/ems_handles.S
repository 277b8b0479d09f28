// EMSHANDL.COM, a test tool: counts the EMS handles a program can still
// open. It allocates one page after another (INT 67h AH=43h, BX = 1) until
// the driver refuses, frees every handle it got (AH=45h) and prints
// "EMS handles opened: N, then status SS" with the refusal's status in hex
// (85h: no handle left). Exit code 0 when the refusal was 85h, 1 otherwise.

#undef i386
    .code16
    .arch i8086

    .text
    .globl  start
start:
    xor     %cx, %cx            // handles opened
    mov     $handles, %di
1:  mov     $0x43, %ah          // allocate pages
    mov     $1, %bx
    push    %cx
    int     $0x67
    pop     %cx
    or      %ah, %ah
    jnz     2f
    mov     %dx, (%di)
    add     $2, %di
    inc     %cx
    cmp     $256, %cx           // no driver has more
    jb      1b
2:  mov     %ah, status
    mov     %cx, count
    mov     $handles, %si
3:  jcxz    4f
    mov     (%si), %dx
    add     $2, %si
    push    %cx
    mov     $0x45, %ah          // deallocate pages
    int     $0x67
    pop     %cx
    dec     %cx
    jmp     3b

4:  mov     $opened, %dx
    call    print
    mov     count, %ax          // the count in decimal
    mov     $digits_end, %di
    mov     $10, %bx
5:  xor     %dx, %dx
    div     %bx
    add     $'0', %dl
    dec     %di
    mov     %dl, (%di)
    or      %ax, %ax
    jnz     5b
    mov     %di, %dx
    call    print
    mov     $then, %dx
    call    print
    mov     status, %al         // the status in two hex digits
    mov     $hex, %bx
    mov     %al, %ah
    mov     $4, %cl
    shr     %cl, %al
    xlat
    mov     %al, status_text
    mov     %ah, %al
    and     $0x0F, %al
    xlat
    mov     %al, status_text + 1
    mov     $status_text, %dx
    call    print
    mov     $0x4C01, %ax
    cmpb    $0x85, status
    jne     6f
    mov     $0x4C00, %ax
6:  int     $0x21

// Prints the $-ended text at DS:DX.
print:
    mov     $0x09, %ah
    int     $0x21
    ret

opened:     .ascii  "EMS handles opened: $"
digits:     .ascii  "00000"
digits_end: .ascii  "$"
then:       .ascii  ", then status $"
status_text: .ascii "00h\r\n$"
hex:        .ascii  "0123456789ABCDEF"
count:      .word   0
status:     .byte   0
    .balign 2
handles:                        // 256 words past the end of the file
