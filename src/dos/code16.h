// Forced into every C++ file of the DOS programs (cmake/dos.cmake): g++
// compiles for the 80386 as -m32 would, and the assembler encodes it as
// 16-bit code, with an operand or address size prefix where an instruction
// works on 32 bits. Calls are near 16-bit ones (CALL rel16 pushes 2 bytes,
// RET pops them), so -mregparm=3 passes arguments in EAX, EDX and ECX: a
// function whose arguments reach the stack would read them 2 bytes off,
// which the link refuses (cmake/dos.cmake).
#pragma once
asm(".code16");
