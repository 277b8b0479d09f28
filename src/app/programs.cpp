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

// One owner's line. A program is named as its own block's row names it.
static void owner_line(uint8_t slot)
{
    uint16_t owner = OwnerTotals.owner[slot];
    bool program = slot >= owner_slot_first_program && owner != owner_others;
    new_line();
    machine_note(note_owner_line, slot);
    if (program)
        out_hex_word(owner, 7);
    else
        out_text("", 7);
    figures(OwnerTotals.cnv_bytes[slot], OwnerTotals.umb_bytes[slot]);
    machine_note(note_owner_name, 0);
    if (program)
        print_program_name_of(owner);
    else
        out_text(slot == owner_slot_system ? "    [DOS and system]"
                 : slot == owner_slot_free ? "    [Free]"
                                           : "    [Others]");
    machine_note(note_owner_end, 0);
}

// The table starts a page of its own where the sections have one and fits
// on it (OwnerTotals has few enough slots), so no line of it breaks a page.
// Not inlined into its one caller: smaller so.
__attribute__((noinline)) void program_table()
{
    // The first line end closes the summary's open last line.
    if (PagerState.redirected || PagerState.pausing) {
        pad_page();
        page_break(programs_title);  // a file gets no title
    } else {
        new_line();
        new_line();
    }
    out_text(programs_title, 33);
    out_text("\r\n"
             "\r\n"
             "  Owner    Conventional     Upper     Total    Owner Name\r\n"
             "  -----    ------------     -----     -----    ----------");
    PagerState.line_count = static_cast<uint8_t>(PagerState.line_count + 3);

    // Largest first, equal totals in the order the map met them. A program's
    // slot loses its owner once shown (a PSP is never segment 0).
    for (;;) {
        uint8_t best = 0;
        int32_t best_total = 0;
        for (uint8_t s = owner_slot_first_program; s < OwnerTotals.used; ++s) {
            const int32_t total = slot_total(s);
            if (OwnerTotals.owner[s] != 0 && (best == 0 || total > best_total)) {
                best = s;
                best_total = total;
            }
        }
        if (best == 0)
            break;
        owner_line(best);
        OwnerTotals.owner[best] = 0;
    }
    owner_line(owner_slot_system);
    owner_line(owner_slot_free);

    new_line();
    out_text("Total", 7);
    figures(OwnerTotals.cnv_bytes[owner_slots], OwnerTotals.umb_bytes[owner_slots]);
}
