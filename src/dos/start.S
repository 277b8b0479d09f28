// Start-up of ZEPLOD.EXE: refuses CPUs older than the 80386, then sets up
// the segment registers and the stack, fills the stack's guard, clears the
// BSS and enters the C++ program.
//
// DOS enters an EXE with DS = ES = its PSP; the MZ header (tools/mkexe.cpp)
// asks for CS = SS = load segment - 10h, which is the PSP too, IP = 0100h and
// SP = __stack_top. The compiled code is 80386 code in 16-bit segments
// (dos/code16.h): near 16-bit calls, operand and address size
// prefixes for its 32-bit work; it addresses its stack through ESP and
// assumes DS = ES = SS, so the upper half of ESP must be zero.

#undef i386                     // the preprocessor's own macro would hide .arch i386
    .code16

    .section .text.dos_entry, "ax", @progbits
    .globl _start
_start:
    jmp     startup             // an 8086 takes this jump too

    // The end of the start-up, here rather than with the rest: the BSS
    // lies over the start-up code (zeplod.ld), which is dead once it has
    // run, and this clears it. DX is the PSP segment.
    .arch i386
run:
    mov     $__bss_start, %di
    mov     $__bss_dwords, %cx  // BSS starts and ends on a 4-byte boundary
    xorl    %eax, %eax
    rep     stosl

    movw    %dx, dos_psp_segment

    // Constructors of static objects, should the program have any.
    mov     $__init_array_start, %si
1:  cmp     $__init_array_end, %si
    jae     2f
    call    *(%si)
    add     $4, %si
    jmp     1b
2:
    xorl    %eax, %eax
    xorl    %ebx, %ebx
    xorl    %ecx, %ecx
    xorl    %edx, %edx
    xorl    %esi, %esi
    xorl    %edi, %edi
    xorl    %ebp, %ebp
    call    dos_main            // never returns: the report ends the process
    movw    $0x4C00, %ax
    int     $0x21

    .section .dos_start.text, "ax", @progbits
startup:
    // Up to the CPU check only 8086 instructions may run.
    .arch i8086
    pushf
    pop     %bx                 // BX = the flags DOS gave us

    // An 8086, 8088, 80186 or V20 keeps FLAGS bits 12-15 set whatever is
    // loaded into them.
    mov     %bx, %ax
    and     $0x0FFF, %ax
    push    %ax
    popf
    pushf
    pop     %ax
    and     $0xF000, %ax
    cmp     $0xF000, %ax
    je      no_386

    // An 80286 in real mode keeps bits 12-15 clear. A 386 lets them be set;
    // in virtual-8086 mode under a memory manager IOPL (12-13) may stay put,
    // but NT (bit 14) can still be set.
    mov     %bx, %ax
    or      $0x7000, %ax
    push    %ax
    popf
    pushf
    pop     %ax
    push    %bx
    popf                        // the original flags again
    test    $0x7000, %ax
    jz      no_386

    .arch i386
    cli
    mov     %ds, %dx            // the PSP segment DOS handed over
    mov     %cs, %ax            // tiny model: everything lives in CS
    mov     %ax, %ds
    mov     %ax, %es
    mov     %ax, %fs
    mov     %ax, %gs
    mov     %ax, %ss
    movl    $__stack_top, %esp  // the upper half of ESP is zero from here on
    sti
    cld

    mov     $__stack_bottom, %di    // the stack's guard (zeplod.ld), under all
    mov     $stack_guard_words, %cx // that the run pushes
    mov     $stack_canary, %ax
    rep     stosw
    jmp     run

    .arch i8086
no_386:
    mov     $no_386_text, %dx   // DS is still the PSP segment, ours
    mov     $0x09, %ah
    int     $0x21
    mov     $0x4C01, %ax        // exit code 1: exit_no_386
    int     $0x21

    .section .dos_start.rodata, "a", @progbits
no_386_text:
    .ascii  "ZEPLOD needs an 80386 or later CPU.\r\n$"

    .section .note.GNU-stack, "", @progbits
