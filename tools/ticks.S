// TICKS.COM, the benchmark's clock: runs one program with its standard
// output in a file and prints how long the run took, in ticks of the PC's
// timer chip (1,193,182 a second), on a line of its own.
//
//   TICKS OUTFILE PROGRAM.EXE [TAIL]
//
// The time runs from just before INT 21h AH=4Bh loads the program to just
// after it has ended: loading, running and exiting, as at a DOS prompt.
// Channel 0 of the 8253/8254 is put in mode 2 for the run, which counts down
// by one per tick (mode 3, the BIOS's, counts by two and is harder to read),
// with the same 65536-tick period, so the BIOS tick count at 0040:006Ch
// still counts the periods. Mode 3 is set again at the end. 386 code: the
// benchmark runs on 386 machines only. Exit code 1 on a bad command line or
// a failed call, with a message.

#undef i386
    .code16
    .arch i386

    .set    BIOS_DATA, 0x40
    .set    BIOS_TICKS, 0x6C

    .text
    .globl  start
start:
    mov     $stack_top, %sp
    mov     $(program_end - start + 0x100 + 15) / 16, %bx
    mov     $0x4A, %ah          // a .COM program owns all memory: give it back
    int     $0x21

    mov     $0x81, %si
    call    word                // the output file
    mov     %dx, out_name
    call    word                // the program
    mov     %dx, program_name
    mov     $tail + 1, %di      // the rest is the program's tail, after a blank
    mov     $' ', %al
1:  stosb
    lodsb
    cmp     $0x0D, %al
    je      2f
    test    %al, %al            // the program's name ended the command line
    jnz     1b
2:  mov     $0x0D, %al
    stosb
    mov     %di, %ax
    sub     $tail + 3, %ax      // the blank and the CR are not counted
    jz      3f
    inc     %ax                 // a tail counts its leading blank
3:  mov     %al, tail
    jnz     4f
    movb    $0x0D, tail + 1
4:
    mov     out_name, %dx
    xor     %cx, %cx
    mov     $0x3C, %ah          // create the output file
    int     $0x21
    jc      failed
    mov     %ax, %bx
    push    %bx
    mov     $1, %bx
    mov     $0x45, %ah          // keep our own standard output
    int     $0x21
    jc      failed
    mov     %ax, saved_stdout
    pop     %bx
    push    %bx
    mov     $1, %cx
    mov     $0x46, %ah          // the file becomes handle 1
    int     $0x21
    jc      failed
    pop     %bx
    mov     $0x3E, %ah
    int     $0x21

    mov     %cs, %ax
    mov     %ax, tail_segment
    mov     %ax, fcb1_segment
    mov     %ax, fcb2_segment
    mov     $0x34, %al          // channel 0, both bytes, mode 2
    call    set_timer
    call    now
    mov     %eax, started
    mov     %sp, saved_sp
    mov     program_name, %dx
    mov     $exec_block, %bx
    mov     $0x4B00, %ax
    int     $0x21
    cli                         // DOS 2 returns with any SS:SP
    mov     %cs, %bx
    mov     %bx, %ss
    mov     %cs:saved_sp, %sp
    sti
    mov     %bx, %ds
    mov     %bx, %es
    pushf
    call    now
    sub     started, %eax
    mov     %eax, started
    popf
    jc      failed

    mov     $0x36, %al          // mode 3 again, as the BIOS set it
    call    set_timer
    mov     saved_stdout, %bx
    mov     $1, %cx
    mov     $0x46, %ah
    int     $0x21
    mov     $0x3E, %ah
    int     $0x21

    mov     started, %eax       // the ticks in decimal
    mov     $line_end, %di
    mov     $10, %ecx
3:  xor     %edx, %edx
    div     %ecx
    add     $'0', %dl
    dec     %di
    mov     %dl, (%di)
    test    %eax, %eax
    jnz     3b
    mov     %di, %dx
    mov     $line_end + 2, %cx
    sub     %di, %cx
    mov     $1, %bx
    mov     $0x40, %ah
    int     $0x21
    mov     $0x4C00, %ax
    int     $0x21

// Sets channel 0 to the mode in AL, period 65536 ticks.
set_timer:
    cli
    out     %al, $0x43
    xor     %al, %al
    out     %al, $0x40
    out     %al, $0x40
    sti
    ret

// Returns in EAX the time: the BIOS tick count's low word above the ticks
// counted down in this period. Read again when an interrupt came between.
now:
    push    %es
    mov     $BIOS_DATA, %ax
    mov     %ax, %es
1:  mov     %es:BIOS_TICKS, %dx
    xor     %al, %al            // latch channel 0
    out     %al, $0x43
    in      $0x40, %al
    mov     %al, %cl
    in      $0x40, %al
    mov     %al, %ch
    cmp     %es:BIOS_TICKS, %dx
    jne     1b
    neg     %cx                 // counted down from 65536 (read as 0)
    mov     %dx, %ax
    shl     $16, %eax
    mov     %cx, %ax
    pop     %es
    ret

// Reads the next blank-separated word of the tail at SI: DX its start,
// zero-terminated in place; SI past it, DI at its terminator.
word:
1:  lodsb
    cmp     $' ', %al
    je      1b
    cmp     $9, %al
    je      1b
    lea     -1(%si), %dx
2:  cmp     $0x0D, %al
    je      3f
    test    %al, %al            // the end of a word written over the CR
    je      3f
    cmp     $' ', %al
    je      4f
    lodsb
    jmp     2b
3:  dec     %si                 // the end of the tail stays for the next word
    mov     %si, %di
    jmp     5f
4:  lea     -1(%si), %di
5:  movb    $0, (%di)
    cmp     %dx, %di
    je      usage
    ret

usage:
    mov     $usage_text, %dx
    jmp     1f
failed:
    mov     saved_stdout, %bx   // the message goes where ours went
    test    %bx, %bx
    jz      2f
    mov     $1, %cx
    mov     $0x46, %ah
    int     $0x21
2:  mov     $failed_text, %dx
1:  mov     $0x09, %ah
    int     $0x21
    mov     $0x4C01, %ax
    int     $0x21

usage_text:
    .ascii  "usage: TICKS OUTFILE PROGRAM.EXE [TAIL]\r\n$"
failed_text:
    .ascii  "TICKS: a DOS call failed\r\n$"
digits:
    .ascii  "0000000000"
line_end:
    .ascii  "\r\n"

    .balign 2
exec_block:
    .word   0                   // the environment: a copy of ours
    .word   tail
tail_segment:
    .word   0
    .word   0x5C
fcb1_segment:
    .word   0
    .word   0x6C
fcb2_segment:
    .word   0

out_name:       .word 0
program_name:   .word 0
saved_stdout:   .word 0
saved_sp:       .word 0
started:        .long 0
tail:           .space 130
    .space  256
stack_top:
program_end:

    .section .note.GNU-stack, "", @progbits
