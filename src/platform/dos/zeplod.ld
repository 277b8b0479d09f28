/* Lays out ZEPLOD.EXE as a tiny-model program: code, data, BSS and stack in
   the PSP's segment, starting at offset 100h, just past the PSP. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

stack_bytes = 4096;

SECTIONS
{
    . = 0x100;

    .text : {
        KEEP(*(.text.dos_start))
        *(.text .text.*)
    }
    .rodata : {
        *(.rodata .rodata.*)
    }
    .init_array : {
        __init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
        KEEP(*(.init_array .ctors))
        __init_array_end = .;
    }
    .data : {
        *(.data .data.*)
    }

    /* Last two bytes of the flat image: the offset just past the stack.
       tools/mkexe takes them off the file and puts them in the MZ header. */
    .memory_end : {
        SHORT(__stack_top)
    }

    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(2);
        __bss_end = .;
    }

    . = ALIGN(16);
    __stack_bottom = .;
    __stack_top = __stack_bottom + stack_bytes;

    /DISCARD/ : {
        *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr)
        *(.fini_array .fini_array.* .dtors)
        *(.interp) *(.dynamic)
    }
}

/* Real mode faults on an offset past FFFFh, and SP must stay a 16-bit
   even value: everything has to fit in one 64 KB segment. */
ASSERT(__stack_top <= 0xFFFE, "ZEPLOD.EXE: code, data, BSS and stack exceed one 64 KB segment")
