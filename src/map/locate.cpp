// Finds the block header to show next and the end of the chain; reads memory
// only through the platform layer and writes only BlockWalk.
#include "map/locate.h"
#include "core/records.h"
#include "layout/mcb.h"

// Upper memory: the display adapter's buffer and what lies above it.
constexpr uint16_t video_area_segment = 0xA000;
constexpr uint16_t mono_text_segment = 0xB000;    // a monochrome adapter's text buffer
constexpr uint16_t colour_text_segment = 0xB800;  // a colour adapter's, just past it
constexpr uint16_t adapter_rom_segment = 0xC000;
constexpr uint16_t video_scan_step_paragraphs = 0x100;  // below C000h
constexpr uint16_t rom_scan_step_paragraphs = 0x10;     // from C000h on
constexpr uint16_t chain_link_limit_segment = 0xFFF0;
constexpr uint16_t nested_header_limit_segment = 0xFFFC;
constexpr uint16_t last_segment = 0xFFFF;

// DR-DOS marks the reserved bytes of the headers it makes in upper memory
// with 'X', 'W' or 'Y', NUL.
static bool has_x_marker(uint16_t mcb)
{
    const uint16_t marker = machine_word(mcb, mcb_reserved_offset);
    return (marker == ('X' | 'W' << 8) || marker == ('X' | 'Y' << 8)) &&
           machine_byte(mcb, mcb_reserved_offset + 2) == 0;
}

__attribute__((noinline)) bool is_header(uint16_t s)
{
    return is_header_signature(mcb_signature(s));
}

bool is_chain_link(uint16_t s)
{
    if (!is_header(s))
        return false;
    uint16_t t = static_cast<uint16_t>(s + mcb_size(s) + 1);
    return t < chain_link_limit_segment && is_header(t);
}

static void set_mcb(uint16_t cursor)
{
    BlockWalk.mcb.offset = 0;
    BlockWalk.mcb.segment = cursor;
}

// Every step moves the cursor forward and each loop is bounded by FFF0h or
// by 10000h, so this ends whatever the bytes in memory are. The walks call
// it with the cursor below FFFFh; the cursor it leaves may lie past FFFFh.
void locate_block()
{
    uint16_t cursor = static_cast<uint16_t>(BlockWalk.cursor);

    // The chain in upper memory does not run through the video buffer: when
    // it cannot go on at A000h, and always below B000h under Windows enhanced
    // mode, look for it again from B000h, or from B800h past a monochrome
    // adapter's buffer.
    if (BlockWalk.in_upper_memory && cursor < mono_text_segment &&
        (SystemFacts.windows_enhanced ||
         (cursor == video_area_segment && !is_chain_link(video_area_segment)))) {
        cursor = SystemFacts.mono_display ? colour_text_segment : mono_text_segment;
        while (!is_chain_link(cursor)) {
            cursor =
                static_cast<uint16_t>(cursor + (cursor < adapter_rom_segment ? video_scan_step_paragraphs
                                                                             : rom_scan_step_paragraphs));
            if (cursor >= chain_link_limit_segment)
                break;
        }
    }

    set_mcb(cursor);
    BlockWalk.block_x_marked = 0;
    if (BlockWalk.in_upper_memory && has_x_marker(cursor))
        BlockWalk.x_marker_seen = BlockWalk.block_x_marked = 1;

    // A header whose first data paragraph starts a chain of its own: the
    // block to show is the nested one, unless the header is a link of the
    // chain itself. Then what its first paragraph holds is the block's data
    // (MS-DOS's SC block over an EMS page frame may hold stale headers),
    // and the walk goes on where the chain says.
    if (is_header(cursor) && !is_chain_link(cursor) && is_chain_link(static_cast<uint16_t>(cursor + 1))) {
        set_mcb(static_cast<uint16_t>(cursor + 1));
        if (cursor >= nested_header_limit_segment) {
            BlockWalk.chain_ended = 1;
            BlockWalk.cursor = static_cast<int32_t>(cursor) + 1;
            return;
        }
        ++cursor;
    }

    // No header here: look for one every 16 KB up to the end of the megabyte;
    // a search that runs past FFFFh leaves the cursor there.
    int32_t end = cursor;
    while (cursor != last_segment && !is_header(cursor)) {
        end += SystemFacts.block_search_step;
        cursor = static_cast<uint16_t>(end);
        set_mcb(cursor);
        if (end > last_segment)
            break;
    }
    if (end >= last_segment)
        BlockWalk.chain_ended = 1;
    BlockWalk.cursor = end;
    BlockWalk.probe.offset = 0;
    BlockWalk.probe.segment = static_cast<uint16_t>(cursor + 1);

    if (!BlockWalk.chain_ended && mcb_size(cursor) > static_cast<uint16_t>(last_segment - 1 - cursor))
        BlockWalk.chain_ended = 1;
}
