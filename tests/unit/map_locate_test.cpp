// Block location: the video-area skip, nested headers, the 16 KB search for
// a header, the end of the chain near FFFFh and the X marker.
#include <gtest/gtest.h>

#include <string>

#include "map/locate.h"
#include "map_fixture.h"

namespace {

using namespace map_test;

// A header at `segment` whose successor is a header too: a chain link.
void link(Scene& s, uint16_t segment)
{
    // The successor sits at segment + 1 + paragraphs, the extra 1 being the header's own
    // paragraph. With 10h paragraphs a link at B000h has its second header at B011h.
    s.mcb(segment, 0x4000, 0x10);
    s.mcb(static_cast<uint16_t>(segment + 0x11), 0x4000, 0x10);
}

// Plain function so that the tables can name it as `facts`. It has to run inside the `run_map`
// body, because `baseline_records` clears BlockWalk first.
void upper() { BlockWalk.in_upper_memory = 1; }

// Each row builds a fresh scene, puts the cursor at `start`, calls `locate_block` once and
// compares where the cursor stopped and whether the chain ended.
TEST(MapLocateBlock, Walks)
{
    struct Case {
        const char* name;
        // Null leaves just the structures that the Scene constructor places.
        void (*scene)(Scene&);
        // Null keeps the baseline records: conventional memory, colour display, no Windows.
        void (*facts)();
        int32_t start;
        // Wider than a segment, because a search that runs out leaves the cursor past FFFFh. Steps
        // of 400h paragraphs (16 KB) take E000h to 10000h in eight steps, and FFF0h to 103F0h in
        // one.
        int32_t cursor;  // where the cursor ends
        uint8_t ended;
    };
    const Case cases[] = {
        {"conventional header stays", [](Scene& s) { s.mcb(0x3000, 0x4000, 0x10); }, nullptr, 0x3000, 0x3000, 0},
        {"no header: 16 KB steps to the next", [](Scene& s) { s.mcb(0x3800, 0x4000, 0x10); }, nullptr, 0x3000,
         0x3800, 0},
        {"Windows: 9FFFh jumps to B000h", [](Scene& s) { link(s, 0xB000); },
         [] {
             upper();
             SystemFacts.windows_enhanced = 1;
         },
         0x9FFF, 0xB000, 0},
        {"Windows, monochrome: to B800h",
         [](Scene& s) {
             // Both candidates hold a valid link, so ending at B800h shows that the display type
             // made the choice.
             link(s, 0xB000);
             link(s, 0xB800);
         },
         [] {
             upper();
             SystemFacts.windows_enhanced = 1;
             SystemFacts.mono_display = 1;
         },
         0x9FFF, 0xB800, 0},
        {"9FFFh is not skipped outside Windows", [](Scene& s) { s.mcb(0x9FFF, 8, 0x1000, "SC"); }, upper, 0x9FFF,
         0x9FFF, 0},
        {"no skip in conventional memory", [](Scene& s) { s.mcb(0x9FFF, 8, 0x10); },
         [] { SystemFacts.windows_enhanced = 1; }, 0x9FFF, 0x9FFF, 0},
        {"A000h without a chain link: scan from B000h", [](Scene& s) { link(s, 0xB300); }, upper, 0xA000, 0xB300,
         0},
        {"A000h that is a chain link stays", [](Scene& s) { link(s, 0xA000); }, upper, 0xA000, 0xA000, 0},
        {"scan: 100h steps below C000h, 10h above",
         [](Scene& s) {
             // The scan tries B000h, B100h and so on, then C000h, C010h. It passes B080h and C008h
             // although both are valid links, and stops at C010h.
             link(s, 0xB080);  // between the 100h steps
             link(s, 0xC008);  // between the 10h steps
             link(s, 0xC010);
         },
         upper, 0xA000, 0xC010, 0},
        {"scan from B800h on a monochrome display",
         [](Scene& s) {
             // A valid link below the monochrome start. A scan from B000h would stop here instead
             // of at B900h.
             link(s, 0xB000);
             link(s, 0xB900);
         },
         [] {
             upper();
             SystemFacts.mono_display = 1;
         },
         0xA000, 0xB900, 0},
        {"scan finds nothing: stops at FFF0h, the search runs out", nullptr, upper, 0xA000, 0x103F0, 1},
        {"nested header in the first paragraph",
         [](Scene& s) {
             // The successor would be C801h, where no header stands, so C000h is no chain link and
             // the link at C001h is taken instead.
             s.mcb(0xC000, 0x4000, 0x800);
             link(s, 0xC001);
         },
         upper, 0xC000, 0xC001, 0},
        {"a chain link keeps a header in its first paragraph as data",
         [](Scene& s) {
             // CFFEh + 1 + 1602h = E601h, a header, so this block is a link itself. CFFFh also
             // passes as a link, through E600h, and must still not be taken.
             s.mcb(0xCFFE, 0x0008, 0x1602, "SC");  // over the page frame, on to E601h
             s.mcb(0xCFFF, 0x000A, 0x1600);        // stale, ending at E600h
             s.mcb(0xE600, 0xE601, 0x09FF, "UMB");
             s.mcb(0xE601, 0x0000, 0x09FE);
         },
         upper, 0xCFFE, 0xCFFE, 0},
        {"a header after a header but no link",
         [](Scene& s) {
             s.mcb(0xC000, 0x4000, 0x800);
             // C001h + 1 + 20h = C022h holds no header, so the nested header is no link and the
             // cursor stays at C000h.
             s.mcb(0xC001, 0x4000, 0x20);
         },
         upper, 0xC000, 0xC000, 0},
        {"nested header above FFFCh ends the chain",
         [](Scene& s) {
             // A block of zero paragraphs, so its successor is the very next paragraph, FFFDh.
             s.mcb(0xFFFC, 0x4000, 0x0);
             s.mcb(0xFFFD, 0x4000, 0x10);  // its successor wraps round to 000Eh
             s.bytes(0x000E, 0, {'M'});
         },
         upper, 0xFFFC, 0xFFFD, 1},
        {"search from E000h ends at 10000h", nullptr, upper, 0xE000, 0x10000, 1},
        {"search from E000h finds F400h", [](Scene& s) { s.mcb(0xF400, 0x4000, 0x10); }, upper, 0xE000, 0xF400,
         0},
        {"block at F000h running past FFFFh", [](Scene& s) { s.mcb(0xF000, 0x4000, 0x1000); }, upper, 0xF000,
         0xF000, 1},
        {"block at F000h ending at FFFFh", [](Scene& s) { s.mcb(0xF000, 0x4000, 0x0FFE); }, upper, 0xF000, 0xF000,
         0},
        {"chain already ended stays ended", [](Scene& s) { s.mcb(0x3000, 0x4000, 0x10); },
         [] { BlockWalk.chain_ended = 1; }, 0x3000, 0x3000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        if (c.scene)
            c.scene(s);
        run_map(s, [&] {
            BlockWalk.cursor = c.start;
            // Runs after the cursor is set and before the call, on top of the baseline records.
            if (c.facts)
                c.facts();
            locate_block();
            EXPECT_EQ(BlockWalk.cursor, c.cursor);
            EXPECT_EQ(BlockWalk.chain_ended, c.ended);
            // The far pointer holds 16 bits, so a cursor of 103F0h is expected here as 03F0h.
            EXPECT_EQ(BlockWalk.mcb.segment, static_cast<uint16_t>(c.cursor));
            EXPECT_EQ(BlockWalk.mcb.offset, 0);
            // The probe is checked only while the chain goes on; it then points at the paragraph
            // after the header.
            if (!c.ended)
                EXPECT_EQ(BlockWalk.probe.segment, c.cursor + 1);
        });
    }
}

TEST(MapLocateBlock, XMarker)
{
    struct Case {
        const char* name;
        uint8_t second, third;
        bool upper;
        uint8_t marked;
    };
    const Case cases[] = {
        {"X W NUL in upper memory", 'W', 0, true, 1},
        {"X Y NUL in upper memory", 'Y', 0, true, 1},
        {"X Z NUL is no marker", 'Z', 0, true, 0},
        {"X W without the NUL", 'W', 1, true, 0},
        {"X W NUL in conventional memory", 'W', 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        s.mcb(0xC000, 0x4000, 0x10);
        // Bytes 5 to 7 lie between the size word (3 and 4) and the name (from 8), so the marker
        // leaves the rest of the header intact.
        s.bytes(0xC000, 5, {'X', c.second, c.third});
        s.mcb(0xC011, 0x4000, 0x10);
        run_map(s, [&] {
            BlockWalk.cursor = 0xC000;
            BlockWalk.in_upper_memory = c.upper;
            locate_block();
            EXPECT_EQ(BlockWalk.block_x_marked, c.marked);
            EXPECT_EQ(BlockWalk.x_marker_seen, c.marked);
            // The next header carries no marker: only the sticky flag stays.
            BlockWalk.cursor = 0xC011;
            // Called again within the same run, since a new `run_map` would reset the sticky flag.
            locate_block();
            EXPECT_EQ(BlockWalk.block_x_marked, 0);
            EXPECT_EQ(BlockWalk.x_marker_seen, c.marked);
        });
    }
}

TEST(MapIsChainLink, BothHeadersAndBelowFFF0h)
{
    struct Case {
        const char* name;
        void (*scene)(Scene&);
        uint16_t segment;
        bool link;
    };
    const Case cases[] = {
        {"two headers", [](Scene& s) { link(s, 0xC000); }, 0xC000, true},
        {"'Z' counts as a header",
         [](Scene& s) {
             s.mcb(0xC000, 0x4000, 0x10, "", 'Z');
             s.mcb(0xC011, 0x4000, 0x10, "", 'Z');
         },
         0xC000, true},
        {"no header", [](Scene& s) { s.mcb(0xC011, 0x4000, 0x10); }, 0xC000, false},
        {"nothing after the block", [](Scene& s) { s.mcb(0xC000, 0x4000, 0x10); }, 0xC000, false},
        {"successor at FFF0h", [](Scene& s) {
             // FFE0h + 1 + 0Fh = FFF0h. A header does stand there, so only the address limit can
             // refuse the link; one paragraph less, in the next case, gives FFEFh and is accepted.
             s.mcb(0xFFE0, 0x4000, 0x0F);
             s.mcb(0xFFF0, 0x4000, 0x0);
         },
         0xFFE0, false},
        {"successor at FFEFh", [](Scene& s) {
             s.mcb(0xFFE0, 0x4000, 0x0E);
             s.mcb(0xFFEF, 0x4000, 0x0);
         },
         0xFFE0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        c.scene(s);
        // Starts as the wrong answer, so the check fails if the body never gets to assign it.
        bool result = !c.link;
        run_map(s, [&] { result = is_chain_link(c.segment); });
        EXPECT_EQ(result, c.link);
    }
}

} // namespace
