/* Lays out ZEPLOD.EXE (and ZEPCAP.EXE, the same program recording) as a
   tiny-model program: code, data, BSS and stack in the PSP's segment,
   starting at offset 100h, just past the PSP. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The stack: the deepest use measured is 600 bytes (DOSBox, FreeDOS alone
   and with JemmEx in QEMU, the frames of the interrupts that came during the
   run included: a guard of all but the top 600 bytes stayed whole, one of all
   but 560 was written). Measured again with the code of 2 January 2027: 504
   bytes on DOSBox and the seven QEMU images (a guard of all but 496 was
   written), 592 on the emulator's hostile machines and failing calls (all
   but 584 written); 512 more
   are kept for interrupt handlers that use the stack they find, as the
   unpacker keeps them. Its lowest 64 bytes are a guard: start.S fills them
   with the canary and the exit checks them (calls_dos.cpp). A link may set
   its own sizes with --defsym zeplod_stack_bytes=... (ZEPCAP.EXE, the
   guard's test). */
PROVIDE(zeplod_stack_bytes = 1120);
PROVIDE(zeplod_stack_guard_words = 32);
stack_bytes = zeplod_stack_bytes;
stack_guard_words = zeplod_stack_guard_words;
stack_canary = 0x5AA5;

SECTIONS
{
    . = 0x100;

    .text : {
        KEEP(*(.text.dos_entry))
        EXCLUDE_FILE(*switches.cpp.o) *(.text .text.*)
    }
    /* The switch scan and the help screen, code and texts (app/switches.cpp,
       compiled without link-time optimisation, so that its functions and
       texts keep sections of their own). They are dead once the scan has
       returned: a run that shows the help ends in it. Laid over them:
       the EMS handle table (memory_dos.cpp) and the records that only the
       report after the scan writes (reset_map_records), all NOLOAD, so that
       they take no memory of their own. The code and the texts are two
       sections so that the disassembly of the code holds no text. */
    .switch_scan : {
        __switch_scan = .;
        *switches.cpp.o(.text .text.*)
    }
    .switch_scan_data : {
        *switches.cpp.o(.rodata .rodata.*)
    }
    __switch_scan_end = .;
    /* The EMS handle table takes the first 1,020 bytes (machine.h). */
    .switch_scan_overlay __switch_scan + 1020 (NOLOAD) : {
        *(.bss.SystemFacts .bss.OwnerTotals .bss.BlockWalk .bss.MemoryTotals)
    }
    /* Should the switch scan ever take less room than what lies over it,
       the read-only data starts past the overlay (the gap is zeros in the
       file). */
    .rodata MAX(__switch_scan_end, ADDR(.switch_scan_overlay) + SIZEOF(.switch_scan_overlay)) : {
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

    /* The start-up code, which runs once before the BSS is cleared: the
       BSS lies over it (start.S clears it from code in .text). */
    .startup : ALIGN(4) {
        KEEP(*(.dos_start.text))
        KEEP(*(.dos_start.rodata))
    }

    /* Last two bytes of the flat image: the offset just past the stack.
       tools/mkexe takes them off the file and puts them in the MZ header. */
    .memory_end : {
        SHORT(__stack_top)
    }

    .bss ADDR(.startup) (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        __bss_end = .;
    }
    ASSERT(__bss_end >= ADDR(.memory_end) + SIZEOF(.memory_end), "the BSS must cover the start-up code")
    __bss_dwords = (__bss_end - __bss_start) / 4;   /* start.S clears them */

    /* Four bytes are all the stack's words need: the end of the memory is
       rounded up to a paragraph once, in the MZ header (tools/mkexe). */
    . = ALIGN(4);
    __stack_bottom = .;
    __stack_guard_end = __stack_bottom + stack_guard_words * 2;
    __stack_top = __stack_bottom + stack_bytes;

    /* Debug information stays in the ELF file for objdump and gdb. */
    .debug_info 0 : { *(.debug_info) }
    .debug_abbrev 0 : { *(.debug_abbrev) }
    .debug_line 0 : { *(.debug_line) }
    .debug_line_str 0 : { *(.debug_line_str) }
    .debug_str 0 : { *(.debug_str) }
    .debug_str_offsets 0 : { *(.debug_str_offsets) }
    .debug_addr 0 : { *(.debug_addr) }
    .debug_aranges 0 : { *(.debug_aranges) }
    .debug_ranges 0 : { *(.debug_ranges) }
    .debug_rnglists 0 : { *(.debug_rnglists) }
    .debug_loc 0 : { *(.debug_loc) }
    .debug_loclists 0 : { *(.debug_loclists) }
    .debug_frame 0 : { *(.debug_frame) }
    .debug_macro 0 : { *(.debug_macro) }

    /* The link is made with --orphan-handling=error: a section not named
       here could otherwise land after the memory-end trailer. */
    /DISCARD/ : {
        *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr)
        *(.fini_array .fini_array.* .dtors)
        *(.interp) *(.dynamic)
        /* Empty in code built without -fpic: no GOT, PLT or dynamic relocations. */
        *(.got .got.plt .igot.plt .plt .iplt .rel.* .rela.*)
    }
}

/* Real mode faults on an offset past FFFFh, and SP must stay a 16-bit
   even value: everything has to fit in one 64 KB segment. */
ASSERT(__stack_top <= 0xFFFE, "the DOS program: code, data, BSS and stack exceed one 64 KB segment")

/* The records laid over the switch scan (their sections named by
   -fdata-sections): one that misses its place costs memory. */
ASSERT(SystemFacts < __bss_start && OwnerTotals < __bss_start && BlockWalk < __bss_start
       && MemoryTotals < __bss_start, "a record meant to lie over the switch scan has landed in the BSS")
