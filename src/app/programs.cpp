// The table of each owner's memory (/P): conventional, upper and all bytes of
// every program, DOS and free memory, as the rows counted them into
// OwnerTotals. Writes through the pager; reads the programs' names from
// their blocks through the platform layer.
#include "app/programs.h"
#include "core/output.h"
#include "core/pager.h"
#include "core/records.h"
#include "map/block_row.h"
#include "platform/note.h"

constexpr char programs_title[] = "Program Memory Summary";
constexpr char programs_rule[] = "  -----    ------------     -----     -----    ----------";

static int32_t slot_total(uint8_t slot)
{
    return OwnerTotals.cnv_bytes[slot] + OwnerTotals.umb_bytes[slot];
}

// The three figures of a line: conventional, upper, both.
static void figures(int32_t cnv, int32_t umb)
{
    out_decimal(cnv, 16);
    out_decimal(umb, 10);
    out_decimal(cnv + umb, 10);
}

// Ends the line; a line past the page's end starts the next page first.
static void table_line()
{
    new_line();
    if (PagerState.line_count > PagerState.page_length && PagerState.pausing)
        page_break("");
}

// One owner's line. A program is named as its own block's row names it.
static void owner_line(uint8_t slot)
{
    uint16_t owner = OwnerTotals.owner[slot];
    bool program = slot >= owner_slot_first_program && owner != owner_others;
    table_line();
    machine_note(note_owner_line, slot);
    if (program)
        out_hex_word(owner, 7);
    else
        out_text("N/A", 7);
    figures(OwnerTotals.cnv_bytes[slot], OwnerTotals.umb_bytes[slot]);
    machine_note(note_owner_name, 0);
    if (program)
        print_program_name_of(owner);
    else
        out_text(slot == owner_slot_system ? "    [DOS and system areas]"
                 : slot == owner_slot_free ? "    [Free memory]"
                                           : "    [Other programs]");
    machine_note(note_owner_end, 0);
}

void program_table()
{
    // A page of its own where the sections have one; the first line end
    // closes the summary's open last line.
    if (PagerState.redirected || PagerState.pausing) {
        while (PagerState.line_count <= PagerState.page_length)
            new_line();
        page_break(PagerState.redirected ? "" : programs_title);
    } else {
        new_line();
        new_line();
    }
    out_text(programs_title, 33);
    new_line();
    new_line();
    out_text("  Owner    Conventional     Upper     Total    Owner Name");
    new_line();
    out_text(programs_rule);

    // Largest first, equal totals in the order the map met them. A program's
    // slot loses its owner once shown (a PSP is never segment 0).
    for (;;) {
        uint8_t best = 0;
        for (uint8_t s = owner_slot_first_program; s < OwnerTotals.used; ++s)
            if (OwnerTotals.owner[s] != 0 && (best == 0 || slot_total(s) > slot_total(best)))
                best = s;
        if (best == 0)
            break;
        owner_line(best);
        OwnerTotals.owner[best] = 0;
    }
    owner_line(owner_slot_system);
    owner_line(owner_slot_free);

    int32_t cnv = 0;
    int32_t umb = 0;
    for (uint8_t s = 0; s < OwnerTotals.used; ++s) {
        cnv += OwnerTotals.cnv_bytes[s];
        umb += OwnerTotals.umb_bytes[s];
    }
    table_line();
    out_text(programs_rule);
    table_line();
    out_text("Total", 7);
    figures(cnv, umb);
}
