// The owner-name and command-line columns of a memory-map row; reads memory
// only through the platform layer, writes BlockWalk.probe, max386_seen and
// the environment last scanned.
#include "map/owner_name.h"
#include "core/output.h"
#include "core/pager.h"
#include "core/records.h"
#include "core/short_text.h"
#include "layout/mcb.h"
#include "layout/psp.h"
#include "map/block_row.h"
#include "map/locate.h"

uint8_t name_unprintable;

constexpr char unknown_name[] = "[Unknown]  ";

// 386Max marks its data block with owner FFFAh and the block after it with FFFEh.
constexpr uint16_t max386_data_owner = 0xFFFA;
constexpr uint16_t max386_next_owner = 0xFFFE;
// Owner code of the blocks DOS reserves for the video buffers.
constexpr uint16_t video_area_owner = 0x0007;

constexpr uint8_t shown_tail_chars = 13;
constexpr uint8_t path_max_chars = 128;
constexpr uint8_t converted_max_chars = 64;

// One bit per character 00h..7Fh: the characters kept in a DOS file name.
struct CharSet {
    uint8_t bits[16];
};
constexpr CharSet make_filename_chars()
{
    CharSet set{};
    const uint8_t ranges[][2] = {
        {0x20, 0x21},  // blank, !
        {0x23, 0x29},  // # $ % & ' ( )
        {0x2D, 0x2D},  // -
        {0x30, 0x3A},  // digits, colon
        {0x40, 0x5A},  // @, upper-case letters
        {0x5E, 0x7B},  // ^ _ ` lower-case letters {
        {0x7D, 0x7E},  // } ~
    };
    for (const auto& r : ranges)
        for (unsigned c = r[0]; c <= r[1]; ++c)
            set.bits[c >> 3] = static_cast<uint8_t>(set.bits[c >> 3] | (1u << (c & 7)));
    return set;
}
static constexpr CharSet filename_chars = make_filename_chars();

static bool is_filename_char(uint8_t c)
{
    return c < 0x80 && ((filename_chars.bits[c >> 3] >> (c & 7)) & 1);
}

// Control characters 01h..1Ch mark the field as not a name, and so does a
// first character outside the set; past 64 kept characters the rest is cut.
void print_converted(const uint8_t* text, uint16_t count)
{
    char kept[converted_max_chars];
    uint8_t length = 0;
    name_unprintable = 0;
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t c = text[i];
        if (c == 0)
            break;
        if (is_filename_char(c) && length < converted_max_chars)
            kept[length++] = static_cast<char>(c);
        if (length == 0 || c <= 0x1C)
            name_unprintable = 0xFF;
    }
    if (length != 0 && !name_unprintable)
        out_run(kept, length);
}

void print_mcb_name(uint16_t mcb)
{
    uint8_t name[mcb_name_length];
    for (uint8_t i = 0; i < mcb_name_length; ++i)
        name[i] = mcb_name_byte(mcb, i);
    print_converted(name, mcb_name_length);
}

// DOS writes a name into the MCB of a program's own block only (DOS 4 and
// later); its other blocks keep whatever bytes were there before. So a block
// is named by its owner's own block, when that is one: the header before
// the owner's PSP, owned by it.
static void print_owner_block_name(uint16_t owner)
{
    const uint16_t own_block = static_cast<uint16_t>(owner - 1);
    if (is_header(own_block) && mcb_owner(own_block) == owner)
        print_mcb_name(own_block);
}

// The program's file name from the path DOS 3 and later store after the
// environment's variables (a word count of 1, then the NUL-ended path),
// without its directories. The scan stops at the environment block's size
// and so may look at most two bytes past it.
static void print_program_name()
{
    if (SystemFacts.dos_major < 3) {
        out_text(unknown_name);
        return;
    }
    uint16_t env = machine_word(owner_psp, psp_environment_offset);
    uint16_t limit = static_cast<uint16_t>(mcb_size(owner_env_mcb) * 16);
    // A program's blocks follow each other in the chain: its environment's
    // variables are scanned once, for the first of them.
    uint16_t i = BlockWalk.scanned_env_end;
    if (env != BlockWalk.scanned_env || env == 0) {
        i = 0;
        uint8_t c = machine_byte(env, 0);
        uint8_t previous;
        do {
            previous = c;
            c = machine_byte(env, ++i);
        } while (i <= limit && (c != 0 || previous != 0));
        BlockWalk.scanned_env = env;
        BlockWalk.scanned_env_end = ++i;
    }
    // One string follows when the count word is 1; it is the program's path
    // only when its NUL lies inside the block.
    if (i < limit && machine_word(env, i) == 1) {
        i = static_cast<uint16_t>(i + 2);
        // The first 128 characters of the path are read; the name is what
        // follows the last backslash among them.
        char name[path_max_chars];
        uint8_t length = 0;
        uint8_t c;
        for (uint8_t taken = 0; i < limit && (c = machine_byte(env, i)) != 0 && taken < path_max_chars;
             ++taken) {
            if (c == '\\')
                length = 0;
            else
                name[length++] = static_cast<char>(c);
            ++i;
        }
        if (i < limit) {
            out_run(name, length);
            return;
        }
    }
    if (SystemFacts.dos_major > 3 || SystemFacts.dr_dos || SystemFacts.mcb_names_valid)
        print_owner_block_name(owner_psp);
}

// DOS names the video buffers it keeps out of the chain by their place.
static const char* video_buffer_name(uint16_t mcb)
{
    switch (mcb) {
    case 0x9FFF:
    case 0xA000:
        return "[EGA/VGA VIDEO]";
    case 0xB7FF:
    case 0xB800:
        return "[CGA VIDEO]";
    case 0xAFFF:
    case 0xB000:
        return "[MONO VIDEO]";
    }
    return "[SYSTEM]";
}

// A block owned by DOS itself: device drivers (SD), system code and video
// buffers (SC), a device named by the header that follows, or DOS.
static void print_dos_area(uint16_t mcb, uint16_t owner, uint16_t following)
{
    const uint16_t name = row_name_word();
    if (name == sd_name)
        out_text("[DEVICE(s)]");
    else if (name == sc_name || owner == video_area_owner)
        out_text(video_buffer_name(mcb));
    else if (mcb_signature(following) == mcb_signature_device && mcb_owner(following) == SystemFacts.first_mcb_owner)
        print_mcb_name(following);
    else
        out_text(SystemFacts.dos_tag);
}

void print_owner_name()
{
    read_row_header(BlockWalk.mcb.segment);
    out_text("    ");
    print_owner_text();
}

void print_owner_text()
{
    uint16_t mcb = BlockWalk.mcb.segment;
    uint16_t owner = row_header.owner;
    uint16_t following = static_cast<uint16_t>(mcb + row_header.size + 1);
    BlockWalk.probe = FarAddress{0, following};

    if (owner == max386_data_owner && mcb_owner(following) == max386_next_owner)
        BlockWalk.max386_seen = 1;
    if (owner == SystemFacts.xms_entry.segment) {
        out_text("[XMS Driver]");
        return;
    }
    if (owner_is_program && owner == mcb_owner(owner_env_mcb)) {
        print_program_name();
        return;
    }
    if (SystemFacts.dos_major < 4 && !SystemFacts.mcb_names_valid) {
        out_text(unknown_name);
        return;
    }
    if (owner != 0 && owner <= SystemFacts.first_mcb_owner) {
        print_dos_area(mcb, owner, following);
        return;
    }
    // Some program's block: the name its owner's own block carries.
    print_owner_block_name(owner);
}

// DOS keeps the tail as a length byte and the text; it starts with a blank when
// the program was given arguments. The row shows a blank and 12 characters at
// most, then "...", with controls as "<" and the upper half as ">" unless /C.
void print_command_tail(uint16_t psp)
{
    uint8_t length = machine_byte(psp, psp_command_tail_offset);
    if (length > psp_command_tail_max)
        length = psp_command_tail_max;
    if (owner_psp != static_cast<uint16_t>(BlockWalk.cursor + 1) || length == 0)
        return;

    char shown[shown_tail_chars];
    uint8_t count = 0;
    uint16_t from = psp_command_tail_offset + 1;
    uint8_t first = machine_byte(psp, from);
    if (first != '\t' && first != ' ') {
        shown[count++] = ' ';
        if (length < psp_command_tail_max)
            ++length;
    }
    const uint8_t end = length > shown_tail_chars ? shown_tail_chars : length;
    while (count < end) {
        uint8_t c = machine_byte(psp, from++);
        if (!PagerState.no_conversion) {
            if (c == '\t')
                c = ' ';
            else if (c < 0x20)
                c = '<';
            else if (c >= 0x7F)
                c = '>';
        }
        shown[count++] = static_cast<char>(c);
    }
    out_run(shown, count);
    if (length > shown_tail_chars)
        out_text("...");
}
