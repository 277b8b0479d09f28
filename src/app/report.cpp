// The report driver: the switch scan, the probe, the map (fixed rows, the
// conventional chain, the upper-memory chain), the summary and the end of the
// run. Reads memory control blocks only through the platform layer.
#include "app/summary.h"
#include "app/switches.h"
#include "core/output.h"
#include "core/pager.h"
#include "core/records.h"
#include "core/text.h"
#include "layout/mcb.h"
#include "map/block_row.h"
#include "platform/exit_codes.h"
#include "platform/machine.h"
#include "platform/program.h"
#include "probe/probe.h"

constexpr int32_t upper_walk_end = 0xFFF0;

// The areas below the first memory control block.
static void fixed_rows()
{
    out_text("  N/A     0000     1024     N/A   Vector Table   INTERRUPTS\r\n"
             "  N/A     0040      256     N/A   System Data    ROM BIOS\r\n"
             "  N/A     0050      512     N/A   System Data    ");
    out_text(SystemFacts.dos_name);
    out_text("\r\n  N/A     0070");
    out_decimal((static_cast<int32_t>(SystemFacts.first_mcb) - 0x70) * 16, 9);
    out_text("     N/A   Code/Data      ");
    out_text(SystemFacts.dos_name);
    out_text("/Devices-Tables\r\n");
    PagerState.line_count = static_cast<uint8_t>(PagerState.line_count + 4);
    OwnerTotals.cnv_bytes[owner_slot_system] = OwnerTotals.cnv_bytes[owner_slots] =
        static_cast<int32_t>(SystemFacts.first_mcb) * 16;
}

// One row, then the cursor moves past the block the row showed.
static void row_and_advance()
{
    print_block_row();
    new_line();
    BlockWalk.segment_text.clear();
    BlockWalk.cursor += static_cast<int32_t>(mcb_size(BlockWalk.mcb.segment)) + 1;
}

// Every row moves the cursor forward by at least one paragraph, and the walk
// stops at the top of conventional memory, so it always ends.
static void conventional_walk()
{
    BlockWalk.segment_text.clear();
    for (;;) {
        if (BlockWalk.cursor < SystemFacts.own_top)
            BlockWalk.last_cnv_block = BlockWalk.cursor;  // free memory ends with the program's block
        row_and_advance();
        if (BlockWalk.second_block == 0 && BlockWalk.cursor > SystemFacts.first_mcb)
            BlockWalk.second_block = BlockWalk.cursor;
        if (mcb_signature(BlockWalk.mcb.segment) == mcb_signature_last
            || BlockWalk.cursor >= SystemFacts.top_of_cnv)
            break;
    }
}

static void end_of_conventional()
{
    uint16_t top = SystemFacts.top_of_cnv;
    BlockWalk.cursor = top;
    BlockWalk.segment_text = hex_word(static_cast<uint16_t>(top - 1));
    MemoryTotals.cnv_available_bytes = (static_cast<int32_t>(SystemFacts.own_top) - BlockWalk.last_cnv_block) * 16;
    out_char(' ');
    out_text(BlockWalk.segment_text);
    out_text("   =======Last Conventional (CNV) Memory Segment=======\r\n");
    ++PagerState.line_count;
    if (SystemFacts.umb_present)
        BlockWalk.in_upper_memory = 1;
    if (top % 16 == 0)
        BlockWalk.segment_text.clear();
    else
        BlockWalk.segment_text = hex_word(static_cast<uint16_t>(top + 1));
}

// Upper memory: a header in the last conventional paragraph is shown first,
// labelled with the top segment; then the chain is followed until the block
// row finds no further block or the cursor reaches FFF0h.
static void upper_walk()
{
    uint16_t top = SystemFacts.top_of_cnv;
    uint16_t below = static_cast<uint16_t>(top - 1);
    if (!is_header_signature(mcb_signature(top)) && is_header_signature(mcb_signature(below))) {
        BlockWalk.cursor = below;
        BlockWalk.segment_text = hex_word(top);
        uint16_t size = mcb_size(below);
        if (size > 0) {
            print_block_row();
            new_line();
        }
        BlockWalk.cursor = static_cast<int32_t>(top) + size;
        BlockWalk.segment_text.clear();
    }
    while (!BlockWalk.chain_ended && BlockWalk.cursor < upper_walk_end && BlockWalk.cursor >= top) {
        BlockWalk.chain_ended = 0;
        row_and_advance();
    }
}

void run_report()
{
    reset_output_records();
    parse_switches();
    reset_map_records();
    probe_system();
    setup_output();
    page_header();
    PagerState.line_count = 4;
    fixed_rows();
    conventional_walk();
    end_of_conventional();
    if (SystemFacts.umb_present)
        upper_walk();
    if (PagerState.line_count <= PagerState.page_length)
        new_line();
    memory_summary();
    out_char('\r');
    if (PagerState.redirected)
        out_char('\f');
    out_flush();
    restore_output();
    machine_exit(exit_ok);
}
