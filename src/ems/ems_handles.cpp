// The EMS handle list: one row per active handle with its pages, memory and
// name, the closing rule and the Free line. Asks the driver through INT 67h.
#include "core/output.h"
#include "core/pager.h"
#include "core/records.h"
#include "ems/ems_handle_entry.h"
#include "ems/ems_section.h"
#include "ems/ems_status.h"
#include "map/owner_name.h"
#include "platform/machine.h"
#include "platform/note.h"

constexpr uint8_t ems_handle_not_found = 0x83;
constexpr uint8_t ems_name_bytes = 8;

// Filled by AH=4Dh: 255 entries of 4 bytes, the most handles a driver can
// have, in the room the platform keeps for them (the DOS stack is only a
// few hundred bytes).
static_assert(ems_handles_max * sizeof(EmsHandleEntry) == machine_ems_table_bytes,
              "the EMS handle table's room");
// Filled by AX=5300h: up to 8 characters, zero-filled.
static uint8_t ems_handle_name[ems_name_bytes];

// A column of the list: `gap` blanks, then a value right-aligned in `width`
// characters (never cut). One argument to a call where two would cost a
// constant each.
constexpr uint16_t field(uint8_t gap, uint8_t width)
{
    return static_cast<uint16_t>(gap << 8 | width);
}

static void column(uint16_t value, uint16_t layout)
{
    out_text("", static_cast<uint8_t>(layout >> 8));
    out_decimal(value, static_cast<uint8_t>(layout));
}

// The name column of a 4.0 driver: the handle's name, or what the name call
// said instead. Handle 0 is the operating system's own.
static void handle_name(uint16_t handle)
{
    for (uint8_t& b : ems_handle_name)
        b = 0;
    Regs& r = ems_regs;
    r = machine_regs(0x5300);  // get handle name
    r.dx = handle;
    machine_int_buffer(0x67, r, ems_handle_name, sizeof ems_handle_name);
    if (r.ah == ems_handle_not_found) {
        out_text("[Error-Handle NOT Found] ");
    } else if (r.ah != 0) {
        out_text("[EMS Error ");
        out_hex_word(r.ah);
        out_text("h]");
    } else if (handle == 0) {
        out_text("[System]");
    } else if (ems_handle_name[0] == 0) {
        out_text("[No Name]");
    } else {
        // Prints nothing for a name that is not a name.
        print_converted(ems_handle_name, ems_name_bytes);
    }
}

void ems_handle_list()
{
    EmsHandleEntry* const ems_handle_table = static_cast<EmsHandleEntry*>(machine_ems_table());
    for (uint16_t i = 0; i < ems_handles_max; ++i)
        ems_handle_table[i] = EmsHandleEntry{};
    Regs& r = ems_regs;
    r = machine_regs(0x4D00);  // get all handle pages
    if (!ems_call(r, ems_handle_table, machine_ems_table_bytes))
        return;
    uint8_t active = r.bl;
    uint16_t page_kb = ems_page_kb();
    bool modern = EmsStatus.version >= 0x40;

    new_line();
    out_text("         Handle   Pages  Page Size-<<KB>>-Memory       Name");
    new_line();
    for (uint8_t i = 0; i < active; ++i) {
        const EmsHandleEntry& e = ems_handle_table[i];
        machine_note(note_ems_handle, e.handle);
        machine_note(note_ems_pages, e.pages);
        column(e.handle, field(8, 4));
        column(e.pages, field(6, 4));
        column(page_kb, field(5, 4));
        column(static_cast<uint16_t>(e.pages * page_kb), field(8, 8));
        out_text("   -   ");
        machine_note(note_ems_name, 0);
        if (modern)
            handle_name(e.handle);
        else
            out_text("[NoName]");
        machine_note(note_ems_end, 0);
        new_line();
        if (PagerState.line_count > PagerState.page_length && PagerState.pausing)
            page_break("");
    }
    out_text("         ----------------------------------------");
    new_line();

    // The handles a program could still open: the total less the active ones
    // (the operating system's handle 0 among them). 64 with 5 active: 59.
    uint16_t free_handles = static_cast<uint16_t>(EmsStatus.max_handles - active);
    out_text("   Free ");
    out_decimal(free_handles, 4);
    column(EmsStatus.free_pages, field(6, 4));
    column(static_cast<uint16_t>(page_kb * EmsStatus.free_pages), field(17, 8));
    new_line();
}
