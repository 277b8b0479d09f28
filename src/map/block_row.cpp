// One row of the memory map: the block's numbers, its type label by the
// classification rules, owner name and command line. Reads memory only through
// the platform layer; writes BlockWalk, MemoryTotals and first_mcb_owner.
#include "map/block_row.h"
#include "core/output.h"
#include "core/pager.h"
#include "core/records.h"
#include "core/text.h"
#include "layout/device_header.h"
#include "layout/list_of_lists.h"
#include "layout/mcb.h"
#include "layout/psp.h"
#include "map/locate.h"
#include "map/owner_name.h"
#include "platform/note.h"

McbHeader row_header;
static_assert(sizeof(McbHeader) == 16 && __builtin_offsetof(McbHeader, owner) == mcb_owner_offset &&
                  __builtin_offsetof(McbHeader, size) == mcb_size_offset &&
                  __builtin_offsetof(McbHeader, reserved) == mcb_reserved_offset &&
                  __builtin_offsetof(McbHeader, name) == mcb_name_offset,
              "McbHeader mirrors the memory control block");
uint16_t owner_psp;
uint16_t owner_env_mcb;
uint8_t owner_is_program;
int32_t block_bytes;

// The type labels, 11 characters each, in one text that a row's label code
// indexes: a code is one byte where a pointer would be four.
enum LabelCode : uint8_t {
    label_environment,
    label_system,
    label_shell_stub,
    label_system_shell,
    label_system_envmt,
    label_system_data,
    label_master_envmt,
    label_tsr,
    label_current_pgm,
    label_parent_pgm,
    label_device,
    label_config_sys,
    label_reserved,
    label_page_frame,
    label_system_rom,
    label_available,
    label_unknown,
    label_386max_data,
    label_resource,
};
constexpr uint8_t label_chars = 11;
static constexpr char type_labels[] = "Environment"   // label_environment
                                      "System     "   // label_system
                                      "Shell Stub "   // label_shell_stub
                                      "SystemShell"   // label_system_shell
                                      "SystemEnvmt"   // label_system_envmt
                                      "System Data"   // label_system_data
                                      "MasterEnvmt"   // label_master_envmt
                                      "TSR        "   // label_tsr
                                      "Current Pgm"   // label_current_pgm
                                      "Parent Pgm "   // label_parent_pgm
                                      "Device     "   // label_device
                                      "ConfigSys  "   // label_config_sys
                                      "Reserved   "   // label_reserved
                                      "Page Frame "   // label_page_frame
                                      "System ROM "   // label_system_rom
                                      "Available  "   // label_available
                                      "[Unknown]  "   // label_unknown
                                      "386Max Data"   // label_386max_data
                                      "Resource   ";  // label_resource
static_assert(sizeof type_labels == label_resource * label_chars + label_chars + 1,
              "type labels fill 11 columns");

// Owner codes that 386Max gives its own blocks.
constexpr uint16_t max386_rom_owner = 0xFFFD;
constexpr uint16_t max386_data_owner = 0xFFFA;
constexpr uint16_t max386_resource_owner = 0xFFF7;
constexpr uint16_t dr_dos_reserved_owner = 0xFFFF;

// Where the display adapter's memory begins, just past conventional memory.
constexpr uint16_t video_memory_segment = 0xA000;
// A PSP this small is the resident part of a shell whose rest lives elsewhere.
constexpr uint16_t shell_stub_limit_paragraphs = 0x80;
// Once 386Max's FFFAh/FFFEh pair has been met, a program's block of this
// size is taken for 386Max data.
constexpr uint16_t max386_data_paragraphs = 6;
// Once an X-marked header has been met, a DR-DOS loader block at a segment
// with this bit set is shown as free.
constexpr uint16_t dr_dos_free_umb_bit = 0x0100;

// What follows the label on the row.
enum RowText : uint8_t {
    text_none,
    text_dos_tag,        // four blanks, the DOS tag
    text_shell_tag,      // four blanks, the shell tag
    text_shell_version,  // the same, and a 4DOS-type shell's version
    text_owner_name,
    text_dos_area,       // the kernel in conventional memory, the owner's name above it
    text_umb_loader,     // a DR-DOS loader block: its MCB name
};

// A row's type label and what follows it, in one byte: the text in the top
// three bits, the label code below.
using Label = uint8_t;
constexpr uint8_t label_code_mask = 0x1F;
constexpr uint8_t row_text_shift = 5;
constexpr Label row(LabelCode type, RowText text)
{
    return static_cast<Label>(text << row_text_shift | type);
}

// How far the parent chain and the device chain are followed: further than
// any DOS machine nests shells or loads drivers, and a loop ends there.
constexpr uint8_t chain_steps = 64;

// Facts of the current row that the rules test.
static uint16_t row_mcb;
static uint16_t row_data;  // first data paragraph, cursor + 1

// Not inlined: the row and the owner-name column both call it.
__attribute__((noinline)) void read_row_header(uint16_t mcb)
{
    constexpr uint8_t header_bytes = sizeof row_header;
    uint8_t* to = reinterpret_cast<uint8_t*>(&row_header);
    for (uint8_t i = 0; i < header_bytes; ++i)
        to[i] = machine_byte(mcb, i);
}

static bool is_sc_block()
{
    return row_name_word() == sc_name;
}

// DOS's block that links conventional to upper memory: it begins below
// A000h and reaches over the EBDA, the video memory and the ROMs.
static bool over_video_memory()
{
    return row_mcb < video_memory_segment &&
           row_header.size > static_cast<uint16_t>(video_memory_segment - row_data);
}

bool is_umb_name(const uint8_t* name)
{
    // The first four bytes as one word: "UMB" and its zero, or "386M" before the 3.
    constexpr uint32_t umb = 'U' | 'M' << 8 | 'B' << 16;
    constexpr uint32_t max386 = '3' | '8' << 8 | '6' << 16 | static_cast<uint32_t>('M') << 24;
    uint32_t first;
    __builtin_memcpy(&first, name, sizeof first);
    return first == umb || (first == max386 && name[4] == '3');
}

// The environment segment recorded in the PSP at `psp`.
static uint16_t env_of(uint16_t psp)
{
    return machine_word(psp, psp_environment_offset);
}

// A block whose owner is a real PSP: DOS puts INT 20h (CD 20) at its start
// and INT 21h, RETF at 50h; CD 27 (INT 27h) at the start is taken as well.
static void work_out_owner(uint16_t owner)
{
    uint16_t code = machine_word(owner, psp_int20_offset);
    owner_is_program = owner > SystemFacts.first_mcb &&
                       (code == psp_code_int20 || code == psp_code_int27) &&
                       machine_word(owner, psp_int21_offset) == psp_code_int21;
    owner_psp = 0;
    owner_env_mcb = 0;
    if (owner_is_program) {
        owner_psp = owner;
        owner_env_mcb = static_cast<uint16_t>(env_of(owner) - 1);
    }
    block_bytes = static_cast<int32_t>(row_header.size) * 16;
}

// A program that started this one, or started one of its parents, and
// waits for it to end (the secondary shells of COMMAND /C ... among them):
// met by following each PSP's parent from the program's own, up to a
// program that is its own parent. Such a program is a shell, which DOS
// never keeps resident, and so is running too: FreeCOM makes every copy of
// itself its own parent, which hides the outer ones from the chain.
static bool on_parent_chain(uint16_t psp)
{
    if (machine_word(psp, psp_parent_offset) == psp)
        return true;
    uint16_t at = SystemFacts.own_psp;
    for (uint8_t step = 0; step < chain_steps; ++step) {
        const uint16_t parent = machine_word(at, psp_parent_offset);
        if (parent == at)
            return false;
        if (parent == psp)
            return true;
        at = parent;
    }
    return false;
}

// The label of a block owned by a program, and what follows it.
static Label program_label()
{
    uint16_t owner = row_header.owner;
    if (owner == row_data) {
        if (owner == SystemFacts.shell_segment || owner == SystemFacts.int2e_segment) {
            if (row_header.size < shell_stub_limit_paragraphs)
                return row(label_shell_stub, text_shell_version);
            return row(label_system_shell, text_shell_version);
        }
        if (owner == SystemFacts.own_psp)
            return row(label_current_pgm, text_owner_name);
        if (on_parent_chain(owner))
            return row(label_parent_pgm, text_owner_name);
        return row(label_tsr, text_owner_name);
    }
    if (owner == SystemFacts.shell_segment) {
        if (env_of(SystemFacts.shell_segment) == row_data)
            return row(label_system_envmt, text_shell_tag);
        return row(label_system_data, text_shell_tag);
    }
    if (owner == mcb_owner(owner_env_mcb)) {
        if (BlockWalk.max386_seen && row_header.size == max386_data_paragraphs)
            return row(label_386max_data, text_owner_name);
        return row(label_environment, text_owner_name);
    }
    return row(label_unknown, text_owner_name);
}

// True when a header of DOS's device chain lies in the row's block. A block
// that owns itself, as a program's does, holds a driver loaded high or a
// program loaded high whose PSP the program has overwritten (CTMOUSE keeps
// its code there): only the device chain tells them apart.
static bool holds_device()
{
    uint16_t segment = SystemFacts.lol.segment;
    uint16_t offset = static_cast<uint16_t>(SystemFacts.lol.offset + lol_nul_device_offset);
    for (uint8_t step = chain_steps; step != 0 && offset != 0xFFFF; --step) {
        if (static_cast<uint16_t>(segment + (offset >> 4) - row_data) < row_header.size)
            return true;
        const uint16_t next = machine_word(segment, static_cast<uint16_t>(offset + device_next_offset));
        segment = machine_word(segment, static_cast<uint16_t>(offset + device_next_offset + 2));
        offset = next;
    }
    return false;
}

// The label of a block owned by no program: DOS's own blocks (those of the
// first MCB's owner), the shells' environments, the owner codes DR-DOS and
// 386Max use in upper memory, devices. What follows it is the DOS area's
// text but for a DR-DOS loader block.
static Label system_label()
{
    uint16_t owner = row_header.owner;
    uint16_t system_owner = SystemFacts.first_mcb_owner;
    if (row_mcb == static_cast<uint16_t>(SystemFacts.xms_entry.segment - 1) ||
        owner == SystemFacts.xms_entry.segment)
        return row(label_reserved, text_dos_area);
    if (owner == system_owner) {
        // DR-DOS heads each device driver in its system block with a
        // sub-block: 'D', then the owner word. Enhanced DR-DOS names its
        // block over video memory and ROMs SC, as it does its code loaded
        // high: only the first is reserved space.
        if (SystemFacts.dr_dos) {
            if (is_sc_block() && over_video_memory())
                return row(label_reserved, text_dos_area);
            if (mcb_owner(BlockWalk.probe.segment) == system_owner &&
                mcb_signature(BlockWalk.probe.segment) == mcb_signature_device)
                return row(label_device, text_dos_area);
            return row(label_config_sys, text_dos_area);
        }
        // DOS 4 and later name their system blocks: SC system code or a
        // reserved area, SD the CONFIG.SYS drivers and tables. A name with
        // some other second letter is still one of DOS's blocks.
        if (SystemFacts.dos_major > 3) {
            if (is_sc_block())
                return row(label_reserved, text_dos_area);
            if (row_name_word() == sd_name)
                return row(label_config_sys, text_dos_area);
        }
        return row(label_system, text_dos_area);
    }
    if (SystemFacts.dr_dos) {
        if (owner < static_cast<uint16_t>(system_owner - 1)) {
            if (BlockWalk.x_marker_seen && (row_mcb & dr_dos_free_umb_bit))
                return row(label_available, text_umb_loader);
            return row(label_tsr, text_umb_loader);
        }
        if (owner == static_cast<uint16_t>(system_owner - 1) || owner == dr_dos_reserved_owner)
            return row(label_reserved, text_dos_area);
        if (BlockWalk.block_x_marked)
            return row(label_tsr, text_dos_area);
    }
    if (owner == env_of(SystemFacts.int2e_segment))
        return row(label_master_envmt, text_dos_area);
    if (owner == env_of(SystemFacts.shell_segment))
        return row(label_system_envmt, text_dos_area);
    if (SystemFacts.dr_dos) {
        if (BlockWalk.max386_seen) {
            if (owner == max386_rom_owner)
                return row(label_system_rom, text_dos_area);
            if (owner == max386_data_owner)
                return row(label_386max_data, text_dos_area);
            if (owner == max386_resource_owner)
                return row(label_resource, text_dos_area);
        }
    } else if (static_cast<uint32_t>(owner) < static_cast<uint32_t>(BlockWalk.second_block)) {
        return row(label_reserved, text_dos_area);
    }
    if (is_umb_name(row_header.name))
        return row(label_unknown, text_dos_area);
    if (BlockWalk.in_upper_memory && SystemFacts.dos_major > 3) {
        if (owner == row_data && !holds_device())
            return row(label_tsr, text_dos_area);
        // The environment of such a program: its PSP still points to it.
        if (env_of(owner) == row_data)
            return row(label_environment, text_dos_area);
    }
    return row(label_device, text_dos_area);
}

// The type label by the rules that apply to every block first, and what
// follows it. While DOS's own owner code is not known, the first block that
// gets past the free and page-frame tests gives it.
static Label type_label()
{
    if (row_header.owner == 0)
        return row(label_available, text_dos_tag);
    if (static_cast<uint16_t>(SystemFacts.ems_frame_segment - row_mcb) <= 1)  // the frame or its header
        return row(label_page_frame, text_none);
    if (SystemFacts.first_mcb_owner == 0)
        SystemFacts.first_mcb_owner = row_header.owner;
    return owner_is_program ? program_label() : system_label();
}

// Adds the row's bytes to its owner's slot of OwnerTotals: free memory, a
// program's (its PSP, environment and data blocks alike) or, for every other
// owner, DOS and the system areas.
static void count_for_owner(int32_t bytes)
{
    uint8_t slot = row_header.owner == 0 ? owner_slot_free : owner_slot_system;
    if (owner_is_program) {
        slot = owner_slot_first_program;
        while (slot < OwnerTotals.used && OwnerTotals.owner[slot] != row_header.owner)
            ++slot;
        if (slot >= owner_slots - 1) {
            slot = owner_slots - 1;
            OwnerTotals.owner[slot] = owner_others;
            OwnerTotals.used = owner_slots;
        } else if (slot == OwnerTotals.used) {
            OwnerTotals.owner[slot] = row_header.owner;
            ++OwnerTotals.used;
        }
    }
    int32_t* column = BlockWalk.in_upper_memory ? OwnerTotals.umb_bytes : OwnerTotals.cnv_bytes;
    column[slot] += bytes;
    column[owner_slots] += bytes;
}

// Four blanks and then the text: a tag, a version, the owner's name.
static void print_row_text(RowText text)
{
    if (text == text_none)
        return;
    out_text("    ");
    switch (text) {
    case text_none:
        break;
    case text_dos_tag:
        out_text(SystemFacts.dos_tag);
        break;
    case text_shell_tag:
    case text_shell_version:
        out_text(SystemFacts.shell_tag);
        if (text == text_shell_version && SystemFacts.shell4_present) {
            uint8_t minor = static_cast<uint8_t>(SystemFacts.shell4_version >> 8);
            out_char(' ');
            out_decimal(static_cast<uint8_t>(SystemFacts.shell4_version));
            out_char('.');
            if (minor < 10)
                out_char('0');
            out_decimal(minor);
        }
        break;
    case text_owner_name:
        print_owner_text();
        break;
    case text_dos_area:
        if (BlockWalk.in_upper_memory) {
            if (row_header.owner == SystemFacts.first_mcb)
                out_text(SystemFacts.dos_tag);
            else
                print_owner_text();
            break;
        }
        out_char('<');
        out_text(SystemFacts.dos_tag);
        out_text(SystemFacts.dos_version_text);
        if (SystemFacts.dr_dos) {
            out_text(" (");
            out_decimal(SystemFacts.dos_major);
            out_char('.');
            out_decimal(SystemFacts.dos_minor);
            out_text(")>");
        } else {
            out_text(" kernel>");
        }
        break;
    case text_umb_loader: {
        print_converted(row_header.name, mcb_name_length);
        // "DR DOS" anywhere in the eight name bytes, NULs taken as characters:
        // a word of its first four bytes, "DR D", and one of its last two.
        for (uint8_t at = 0; at + 6 <= mcb_name_length; ++at) {
            constexpr uint32_t dr_d = 'D' | 'R' << 8 | ' ' << 16 | static_cast<uint32_t>('D') << 24;
            constexpr uint16_t os = 'O' | 'S' << 8;
            uint32_t head;
            uint16_t tail;
            __builtin_memcpy(&head, row_header.name + at, sizeof head);
            __builtin_memcpy(&tail, row_header.name + at + 4, sizeof tail);
            if (head == dr_d && tail == os) {
                out_text(" UMB Loader");
                break;
            }
        }
        break;
    }
    }
}

void print_block_row()
{
    locate_block();
    if (BlockWalk.chain_ended)
        return;

    row_mcb = BlockWalk.mcb.segment;
    read_row_header(row_mcb);
    row_data = static_cast<uint16_t>(row_mcb + 1);
    work_out_owner(row_header.owner);

    if (PagerState.line_count > PagerState.page_length && PagerState.pausing) {
        page_break("");
        page_header();
        PagerState.line_count = 4;
    }

    // Upper memory counts its blocks proper, each with its header when that
    // lies in upper memory; not the rows that stand for video memory, ROMs,
    // the EBDA or the page frame, whatever label a DOS gives them: DOS's
    // block over video memory, and its SC blocks but under the DR-DOS
    // family, which names its code loaded high SC too.
    const Label label = type_label();
    const uint8_t type = label & label_code_mask;
    const bool dos_reserved = row_header.owner == SystemFacts.first_mcb_owner &&
                              (over_video_memory() || (!SystemFacts.dr_dos && is_sc_block()));
    if (!BlockWalk.in_upper_memory) {
        count_for_owner(block_bytes + 16);
    } else if (type != label_reserved && type != label_system_rom && type != label_page_frame &&
               !dos_reserved) {
        int32_t with_header = block_bytes + (row_mcb >= SystemFacts.top_of_cnv ? 16 : 0);
        MemoryTotals.umb_total += with_header;
        if (row_header.owner == 0) {
            MemoryTotals.umb_free += with_header;
            if (with_header > MemoryTotals.umb_largest)
                MemoryTotals.umb_largest = with_header;
        }
        count_for_owner(with_header);
    }

    if (BlockWalk.segment_text.empty())
        BlockWalk.segment_text = hex_word(row_mcb);
    machine_note(note_row, row_mcb);
    out_text(BlockWalk.segment_text, 5);
    out_hex_word(row_header.owner, 9);
    out_decimal(block_bytes, 9);
    if (owner_is_program)
        out_hex_word(machine_word(row_header.owner, psp_parent_offset), 8);
    else
        out_text("N/A", 8);
    out_text("   ");
    machine_note(note_label, 0);
    out_run(&type_labels[static_cast<uint16_t>(type * label_chars)], label_chars);
    machine_note(note_name, 0);
    print_row_text(static_cast<RowText>(label >> row_text_shift));

    // The command line, except on the row of the owner's own environment.
    machine_note(note_tail, 0);
    if (owner_is_program && env_of(row_header.owner) != row_data)
        print_command_tail(row_header.owner);
    machine_note(note_row_end, 0);
}

void print_program_name_of(uint16_t psp)
{
    work_out_owner(psp);
    BlockWalk.mcb.segment = static_cast<uint16_t>(psp - 1);
    print_owner_name();
}
