// Unpacker of the packed ZEPLOD.EXE: moves the packed image out of the way,
// unpacks it to offset 0100h of the PSP's segment and starts it as DOS would
// have started the unpacked program. 8086 instructions only: it runs before
// the program's own CPU check. Touches nothing but its own memory block.
//
// tools/mkpack.cpp builds the load module from this binary in three parts:
//
//   [mover: code and parameters] [packed data] [decoder]
//
// DOS loads it at PSP:0100h with CS = DS = ES = SS = PSP (relative segment
// FFF0h in the header) and SP 512 bytes above where the moved module will
// end: room for its calls and for interrupt handlers that use the stack.
// The mover copies the whole module upwards, high words first, so that the
// packed data ends near the top of the block and the decoder lies above it,
// then jumps to the moved decoder. The decoder writes the image from 0100h
// upwards; mkpack places the data high enough that the output never reaches
// a byte not yet read, so the moved mover below the data is the only part
// overwritten, after it has run. Everything stays in the PSP's segment.
//
// The packed stream (see tools/mkpack.cpp) is one stream of bytes in which
// flag words, literal bytes and offset bytes are interleaved in the order the
// decoder reads them:
//   literal run:  gamma(count), then count bytes
//   after a literal run: bit 0 = match at the last offset, length gamma(n)
//                        bit 1 = match at a new offset
//   after a match:       bit 0 = literal run, bit 1 = match at a new offset
//   new offset:   gamma(high) with high = 1..255, then the low byte stored
//                 complemented (c = 255 - low): offset = (high - 1) * 256 +
//                 low + 1, so that -offset = -high * 256 + c; then length
//                 gamma(n) + 1.
//                 high = 256 ends the stream.
// gamma(n), n >= 1: the bits of n after its leading 1, each preceded by a 0;
// a 1 ends it. Flag bits are taken from the top bit of each flag word (low
// byte first in the stream) down: a word is loaded half as often as a byte.

#undef i386
    .code16
    .arch i8086

    .set    LOAD_OFFSET, 0x100      // where DOS puts the load module

    .section .text.unpack_stub, "ax", @progbits
    .globl  unpack_stub
unpack_stub:
    jmp     mover

// Parameters, filled in by mkpack. Read at their load address.
    .balign 2
param_module_words:             // 02h: words of the whole load module, the last one rounded up
    .word   0
param_move_end:                 // 04h: offset of the last word of the moved module
    .word   0
param_decoder:                  // 06h: offset of the moved decoder
    .word   0
param_data:                     // 08h: offset of the moved packed data
    .word   0
param_program_sp:               // 0Ah: SP of the unpacked program
    .word   0
param_decoder_start:            // 0Ch: where the decoder begins in this binary (for mkpack)
    .word   decoder - unpack_stub
param_magic:                    // 0Eh: "ZP" marks a packed program (for mkpack)
    .ascii  "ZP"

    .set    P_MODULE_WORDS, LOAD_OFFSET + param_module_words - unpack_stub
    .set    P_MOVE_END, LOAD_OFFSET + param_move_end - unpack_stub
    .set    P_DECODER, LOAD_OFFSET + param_decoder - unpack_stub
    .set    P_DATA, LOAD_OFFSET + param_data - unpack_stub
    .set    P_PROGRAM_SP, LOAD_OFFSET + param_program_sp - unpack_stub

mover:
    push    P_PROGRAM_SP        // for the program: its SP, and under it
    push    %ax                 // the drive flags DOS gave in AX
    mov     P_MODULE_WORDS, %cx
    mov     %cx, %si
    add     %si, %si
    add     $LOAD_OFFSET - 2, %si   // the module's last word
    mov     P_MOVE_END, %di
    std                         // the target lies above and overlaps: copy downwards
    rep     movsw
    cld
    mov     P_DATA, %si
    mov     $LOAD_OFFSET, %di
    jmp     *P_DECODER          // the parameters below the target are still intact

// The next flag bit into CF. BX holds the bits left, then a 1 as end mark:
// when only the mark is shifted out, the next flag word is loaded. Written
// out at each use: a call and return per bit would double the time. AX is
// free wherever a bit is read.
.macro  next_bit
    add     %bx, %bx
    jnz     .Lbit\@
    lodsw
    xchg    %ax, %bx
    adc     %bx, %bx            // CF was 1: the end mark goes in at the bottom
.Lbit\@:
.endm

// gamma(n) into CX, written out at each use too: a call and return for
// each of the 8,700 codes of the image were a tenth of the time. The first
// bit is read by the caller where a code of 1 (that bit set) has a quicker
// way: gamma_rest follows it when it was 0.
.macro  gamma_rest
    mov     $1, %cx
.Lgamma_bit\@:
    next_bit
    adc     %cx, %cx
    next_bit
    jnc     .Lgamma_bit\@
.endm

.macro  gamma
    mov     $1, %cx
    next_bit
    jc      .Lgamma_end\@
.Lgamma_bit\@:
    next_bit
    adc     %cx, %cx
    next_bit
    jnc     .Lgamma_bit\@
.Lgamma_end\@:
.endm

// A match: CX bytes from DI - offset (BP = -offset), byte by byte, so that
// an overlapping copy repeats.
.macro  copy_match
    mov     %si, %ax
    lea     (%bp,%di), %si      // DI - offset: only the offset, no segment
    rep     movsb
    mov     %ax, %si
.endm

// The decoder: position-independent (relative jumps only). DS:SI packed
// data, ES:DI output, BX flag bits, BP the last offset negated, CX counts.
// Laid out so that each kind of token falls through into the one that most
// often follows it, and the commonest codes (a run of one literal, an
// offset below 257) take no jump.
decoder:
    mov     $0x8000, %bx        // empty: the first bit read loads a flag word
    mov     $-1, %bp            // offset 1
    jmp     literals
new_offset:
    next_bit                    // gamma(high), its first bit
    jnc     far_offset
    mov     $0xFF, %ah          // high = 1: -high * 256 = FF00h
    lodsb
    xchg    %ax, %bp            // -high * 256 + c = -offset
new_length:
    gamma
    inc     %cx
    copy_match
    next_bit                    // after a match: 0 literals, 1 a new offset
    jc      new_offset
literals:
    next_bit                    // gamma(count), its first bit
    jnc     long_literals
    movsb                       // a run of one
literals_done:
    next_bit                    // after literals: 0 the last offset again,
    jc      new_offset          // 1 a new offset
    gamma
    copy_match
    next_bit
    jnc     literals
    jmp     new_offset

long_literals:
    gamma_rest
    rep     movsb
    jmp     literals_done

far_offset:
    gamma_rest
    neg     %cl                 // CF clear only when CL was 0: high = 256,
    jnc     done                // the end
    mov     %cl, %ah
    lodsb
    xchg    %ax, %bp
    jmp     new_length

// The program's own start: AX as DOS gave it, DS = ES = SS = PSP and SP as
// its header asks, entered at PSP:0100h.
done:
    pop     %ax
    pop     %cx
    mov     %cx, %sp            // SS is the PSP already: only SP changes
    push    %ds
    mov     $LOAD_OFFSET, %bx
    push    %bx
    lret

    .section .note.GNU-stack, "", @progbits
