// Calls into DOS, the BIOS and drivers with the registers of a Regs record
// (platform/machine.h): software interrupts 15h, 21h, 2Fh, 67h and far calls
// to the XMS driver's entry point. Touches nothing but the record.
//
// Both entries are called from the compiled code (a near 16-bit CALL, the
// arguments in EAX and EDX, EBX ESI EDI EBP kept). DOS, BIOSes and drivers may change any register,
// the upper halves of the 32-bit ones included, and the segment registers;
// everything the compiled code relies on is saved and restored here, the
// upper half of ESP is cleared and the direction flag is cleared again.

#undef i386                     // the preprocessor's own macro would hide .arch i386
    .code16
    .arch i386

// The offsets of the fields of Regs and the flag bits, checked against the
// record where the C++ side declares the thunks (dos_low.h).
#include "dos/regs_offsets.h"

    .section .text.dos_thunks, "ax", @progbits

// void dos_int_thunk(uint32_t vector, Regs* r)
// Another vector than the four is not called: the record comes back with
// only the carry flag set. Nor is a vector that is 0000:0000 (MS-DOS 2.00
// zeroes INT 2Ah..2Fh at boot): the record comes back as it went in, with
// carry and zero clear, as from a bare IRET.
    .globl  dos_int_thunk
dos_int_thunk:
    movw    %dx, thunk_regs
    movw    $int_15, %cx
    cmpb    $0x15, %al
    je      1f
    movw    $int_21, %cx
    cmpb    $0x21, %al
    je      1f
    movw    $int_2f, %cx
    cmpb    $0x2F, %al
    je      1f
    movw    $int_67, %cx
    cmpb    $0x67, %al
    je      1f
    movw    $CARRY_FLAG, REGS_FLAGS(%edx)
    ret
1:  movw    %cx, thunk_target
    movzbl  %al, %eax
    pushw   $0
    popw    %fs
    cmpl    $0, %fs:(,%eax,4)
    jne     thunk_call
    movw    $0x0202, REGS_FLAGS(%edx)  // IF set, as on entry
    ret

// void dos_far_call_thunk(uint32_t entry, Regs* r)
// entry: segment in the high word, offset in the low word.
    .globl  dos_far_call_thunk
dos_far_call_thunk:
    movl    %eax, thunk_far_entry
    movw    %dx, thunk_regs
    movw    $far_call, thunk_target

thunk_call:
    pushl   %ebp
    pushl   %ebx
    pushl   %esi
    pushl   %edi
    pushw   %ds
    pushw   %es
    pushw   %fs
    pushw   %gs

    // The handler is entered with carry, zero and direction flags clear and
    // with the upper halves of the registers clear.
    pushfw
    popw    %ax
    andw    $~(CARRY_FLAG | ZERO_FLAG | DIRECTION_FLAG), %ax
    pushw   %ax
    xorl    %eax, %eax
    xorl    %ebx, %ebx
    xorl    %ecx, %ecx
    xorl    %edx, %edx
    xorl    %esi, %esi
    xorl    %edi, %edi
    xorl    %ebp, %ebp
    popfw

    // From here on no instruction may change the flags.
    movw    thunk_regs, %bx
    movw    REGS_AX(%bx), %ax
    movw    REGS_CX(%bx), %cx
    movw    REGS_DX(%bx), %dx
    movw    REGS_SI(%bx), %si
    movw    REGS_DI(%bx), %di
    movw    REGS_BP(%bx), %bp
    movw    REGS_ES(%bx), %es
    pushw   REGS_BX(%bx)
    movw    REGS_DS(%bx), %ds
    popw    %bx
    jmpw    *%cs:thunk_target   // DS is the caller's now; CS is still ours

int_15:
    int     $0x15
    jmp     thunk_done
int_21:
    int     $0x21
    jmp     thunk_done
int_2f:
    int     $0x2F
    jmp     thunk_done
int_67:
    int     $0x67
    jmp     thunk_done
far_call:
    lcallw  *%cs:thunk_far_entry

thunk_done:
    pushfw
    pushw   %ds
    pushw   %bx
    movw    %cs, %bx            // tiny model: our data lives in CS
    movw    %bx, %ds
    movw    thunk_regs, %bx
    movw    %ax, REGS_AX(%bx)
    movw    %cx, REGS_CX(%bx)
    movw    %dx, REGS_DX(%bx)
    movw    %si, REGS_SI(%bx)
    movw    %di, REGS_DI(%bx)
    movw    %bp, REGS_BP(%bx)
    movw    %es, REGS_ES(%bx)
    popw    REGS_BX(%bx)
    popw    REGS_DS(%bx)
    popw    REGS_FLAGS(%bx)
    shrl    $16, %eax           // the upper halves, for 32-bit answers
    movw    %ax, REGS_AX_HIGH(%bx)
    shrl    $16, %ecx
    movw    %cx, REGS_CX_HIGH(%bx)
    shrl    $16, %edx
    movw    %dx, REGS_DX_HIGH(%bx)

    movzwl  %sp, %esp           // a handler may have left the upper half set
    popw    %gs
    popw    %fs
    popw    %es
    popw    %ds
    popl    %edi
    popl    %esi
    popl    %ebx
    popl    %ebp
    cld
    ret

    .section .bss.dos_thunks, "aw", @nobits
    .balign 4
thunk_far_entry:                // offset, then segment, as LCALL reads it
    .skip   4
thunk_regs:                     // the caller's record
    .skip   2
thunk_target:                   // the label that makes the call
    .skip   2

    .section .note.GNU-stack, "", @progbits
