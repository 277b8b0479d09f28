// Builds hostile machines: a random but valid DOS layout from the image
// builder, then a random number of mutations on its memory and its answers.
#include "hostile/hostile_machine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>
#include "host/text/safe_text.h"
#include "support/image_builder.h"

// Takes one, two or four bytes of input, high byte first, and reduces them modulo n, so n must not
// be zero. Input that has run out reads as zero bytes, so from then on the answer is 0, which is
// the first case of a switch or the first item of a list. With 0Dh next, below(8) gives 13 % 8 =
// 5.
uint32_t ByteChoices::below(uint32_t n)
{
    // The largest answer is n - 1, so n = 100h still fits one byte and n = 10000h two.
    uint32_t bytes = n <= 0x100 ? 1 : n <= 0x10000 ? 2 : 4;
    uint32_t v = 0;
    // Input that ends inside a number still shifts in zeros: below(0x600) with only 13h left makes
    // 1300h, and 1300h % 600h = 100h.
    for (uint32_t i = 0; i < bytes; ++i)
        v = v << 8 | (used_ < size_ ? data_[used_++] : 0);
    return v % n;
}

namespace {

// Where the builder puts the List of Lists and the first block unless told.
constexpr uint16_t lol_segment = 0x0116;
constexpr uint16_t lol_offset = 0x0026;
// The walk in hostile_machine starts here, so this must be where the builder really puts its first
// header; otherwise no headers or PSPs are collected.
constexpr uint16_t first_mcb = 0x0253;
// The drivers' fixed structures lie in DOS's system data block (0254h..0303h),
// where CONFIG.SYS drivers live, and never where DOS loads the program: on
// DOS the program's own bytes lie from its PSP:0100h on.
constexpr uint16_t ems_device_segment = 0x0260;  // "EMMXXXX0" at 0260:000Ah
constexpr FarAddress xms_entry{0x0010, 0x0270};
// Memory runs of zeros at least this long are left to the fill byte.
constexpr size_t fill_gap_bytes = 256;

// One decision, taken after the whole list has been evaluated: a c.byte() among the items uses up
// input even when another item is chosen. An item listed twice is chosen for twice as many
// numbers. The list must not be empty.
template <typename T>
T pick(Choices& c, std::initializer_list<T> items)
{
    return items.begin()[c.below(static_cast<uint32_t>(items.size()))];
}

// A word that breaks things: the edges, one off a given value, or anything.
uint16_t odd_word(Choices& c, uint16_t near)
{
    // 6 and 7 both reach the default, so a random word has two of the eight numbers. The sums wrap
    // at 16 bits: one less than 0 is FFFFh.
    switch (c.below(8)) {
    case 0: return 0x0000;
    case 1: return 0xFFFF;
    case 2: return static_cast<uint16_t>(near + 1);
    case 3: return static_cast<uint16_t>(near - 1);
    case 4: return pick<uint16_t>(c, {0x0001, 0x7FFF, 0x8000, 0xFFFE, 0xFFF0, 0x9FFF, 0xA000, 0x1000});
    case 5: return static_cast<uint16_t>(near + c.below(0x40));
    default: return c.word();
    }
}

uint8_t odd_byte(Choices& c)
{
    // 4, 5 and 6 all reach the default, three of the seven numbers.
    switch (c.below(7)) {
    case 0: return 0x00;
    case 1: return 0xFF;
    case 2: return pick<uint8_t>(c, {'M', 'Z', 'D', 0x0D, 0x09, 0x1A, 0x7F, 0x80, 0x01, '/', ' '});
    case 3:
        // Status codes the XMS and EMS drivers answer with.
        return pick<uint8_t>(c, {0x80, 0x81, 0x83, 0x84, 0x8E, 0x8F, 0x91, 0xA0, 0xA1, 0xA2, 0xAE, 0xB0, 0xB1});
    default: return c.byte();
    }
}

// Memory, answers and the notes of what was done, while the machine is broken.
struct Work {
    Choices& c;
    MachineImage image;
    // The address space as one flat array. The accessors below index it without a bounds check and
    // can reach FFFF:FFFF, which is 10FFEFh, so it must have its full size before any mutation
    // runs.
    std::vector<uint8_t> mem;
    std::vector<uint16_t> headers;  // block headers of the chain as built
    std::vector<uint16_t> psps;     // PSPs among them
    std::string recipe;

    uint32_t at(uint16_t s, uint16_t o) const { return s * 16u + o; }
    uint8_t byte(uint16_t s, uint16_t o) const { return mem[at(s, o)]; }
    // Low byte first. The offset wraps inside the segment, as in put_word: the word at offset
    // FFFFh has its high byte at offset 0 of the same segment.
    uint16_t word(uint16_t s, uint16_t o) const
    {
        return static_cast<uint16_t>(byte(s, o) | byte(s, static_cast<uint16_t>(o + 1)) << 8);
    }
    void put(uint16_t s, uint16_t o, uint8_t v) { mem[at(s, o)] = v; }
    void put_word(uint16_t s, uint16_t o, uint16_t v)
    {
        put(s, o, static_cast<uint8_t>(v));
        put(s, static_cast<uint16_t>(o + 1), static_cast<uint8_t>(v >> 8));
    }
    void note(const std::string& what) { recipe += " " + what; }

    // Falls back to the first block's place when the walk found no header. No decision is used up
    // then, and below is not asked for a number under zero.
    uint16_t some_header() { return headers.empty() ? first_mcb : headers[c.below(headers.size())]; }
    uint16_t some_psp() { return psps.empty() ? image.psp : psps[c.below(psps.size())]; }
    // Bytes from a small generator seeded by one decision, so that fuzzer
    // input stays short however much memory is filled (xorshift64*: cheap
    // enough for a megabyte).
    void random_fill(uint32_t from, uint32_t count, bool signatures)
    {
        // Two decisions make the 32-bit seed, the high half in a statement of its own so that it
        // comes first. The + 1 turns seed 0 into state 1; from state 0 the shifts would produce
        // nothing but zeros.
        uint64_t high = c.below(0x10000);
        uint64_t x = (high << 16 | c.word()) * 0x9E3779B97F4A7C15ull + 1;
        // Cuts the run at the end of memory. The start must not lie past that end, or the
        // subtraction would wrap and the limit would be lost.
        count = std::min<uint32_t>(count, static_cast<uint32_t>(mem.size()) - from);
        uint8_t* p = mem.data() + from;
        for (uint32_t i = 0; i < count; ++i) {
            // The state moves on once in eight bytes; the bytes between are the other parts of the
            // same 64-bit product.
            if (i % 8 == 0) {
                x ^= x >> 12;
                x ^= x << 25;
                x ^= x >> 27;
            }
            uint8_t b = static_cast<uint8_t>((x * 0x2545F4914F6CDD1Dull) >> (8 * (i % 8)));
            // With signatures, the 37 byte values divisible by 7 become block signatures, chosen
            // by bit 3: 0Eh becomes 'M', 07h becomes 'Z'. A walk over the noise then meets many
            // paragraphs that look like headers.
            p[i] = signatures && b % 7 == 0 ? (b & 8 ? 'M' : 'Z') : b;
        }
    }
};

// Every decision is a statement of its own, or one operand of ?: or of a
// braced list, whose order C++ fixes: two decisions as two arguments of one
// call (or two operands of + or |) come in an order each compiler chooses,
// and a seed would make another machine under another compiler. Where that
// was so, the order is the one the g++ builds took, so that every seed
// still makes the machine it made (hostile_digest compares the compilers).

// ---- the valid layout ----------------------------------------------------

Block tsr(Choices& c, const std::string& name)
{
    // The tail is drawn before the size. Swapping the two would make another machine from the same
    // seed.
    static const char* tails[] = {"", " /Y", " C:\\DOS\\X.INI /Q /V", "\t\x01\xE8 odd", " a very long command line for a tsr"};
    const char* tail = tails[c.below(5)];
    return program_block(name, static_cast<uint16_t>(0x20 + c.below(0x600)), "COMMAND", tail);
}

// Draws a consistent machine and writes each larger choice into the recipe. The environment
// strings come first because the environment blocks of the chain are made from them; the chain
// comes next, then the drivers and the answers that have to match it.
ImageBuilder layout(Choices& c, std::string& recipe)
{
    ImageBuilder b;
    std::vector<std::string> vars{"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\DOS", "PROMPT=$P$G"};
    uint8_t major = 5, minor = 0;
    // 5, 6 and 7 leave DOS 5.0 as set above.
    switch (c.below(8)) {
    case 0: major = 2; minor = 11; break;
    case 1: major = 3; minor = 30; break;
    case 2: major = 4; minor = 1; break;
    case 3: major = 6; minor = 22; break;
    case 4: major = 7; minor = 10; break;
    default: break;
    }
    b.with_dos_version(major, minor);
    recipe += "dos " + std::to_string(major) + "." + std::to_string(minor);
    if (c.chance(15)) {
        bool nw = c.chance(30);
        vars.push_back(nw ? "OS=NWDOS" : "OS=DRDOS");
        vars.push_back(nw ? "VER=7" : "VER=6.0");
        recipe += nw ? " nwdos" : " drdos";
    }
    bool shell4 = c.chance(10);
    if (shell4) {
        // Replaces the first string instead of adding one, so that the environment keeps a single
        // COMSPEC.
        vars[0] = c.chance(50) ? "COMSPEC=C:\\NDOS.COM" : "COMSPEC=C:\\4DOS.COM";
        recipe += " 4dos";
    }

    // The first block has to stay this large: B0h paragraphs from 0254h reach 0303h and so cover
    // the driver structures. In a smaller one they would lie under the blocks that follow.
    std::vector<Block> chain{dos_block(0x00B0, "SD"), program_block("COMMAND", 0x00B8, "COMMAND"),
                             env_block("COMMAND", vars, "", 0x0010)};
    uint32_t tsrs = c.below(4);
    for (uint32_t i = 0; i < tsrs; ++i) {
        std::string name = pick<const char*>(c, {"MOUSE", "DOSKEY", "SHARE", "NLSFUNC", "KEYB", "SMARTDRV"}) +
                           std::to_string(i);
        // A block header has room for eight characters. "MOUSE1" keeps its number, but "SMARTDRV1"
        // loses it, so two such blocks can bear the same name.
        name = name.substr(0, 8);
        chain.push_back(env_block(name, vars, "C:\\DOS\\" + name + ".EXE"));
        chain.push_back(tsr(c, name));
    }
    if (c.chance(30))
        chain.push_back(free_block(static_cast<uint16_t>(1 + c.below(0x100))));
    chain.push_back(env_block("ZEPLOD", vars, "C:\\UTIL\\ZEPLOD.EXE"));

    bool upper = c.chance(45);
    // The second chance is drawn only when the first fails, so the number of decisions differs
    // from branch to branch. The help switches are kept rare.
    const char* own_tail = c.chance(40)  ? pick<const char*>(c, {" /N", " /L", " /C", " /n /l", " /X/NC", "/L/N/C"})
                           : c.chance(3) ? pick<const char*>(c, {" /?", " /h"})
                                         : "";
    chain.push_back(own_block("ZEPLOD", own_tail));
    if (upper) {
        // DOS's block over the video area and ROM from 9FFFh, then upper blocks.
        b.with_top_of_memory(0x9FFF);
        uint16_t start = pick<uint16_t>(c, {0xC800, 0xC000, 0xD000, 0xB000});
        // The size that makes the next header fall on start: with C800h it is 2800h paragraphs,
        // A000h to C7FFh behind the header at 9FFFh.
        chain.push_back(dos_block(static_cast<uint16_t>(start - 0x9FFF - 1), "SC"));
        uint32_t at = start;
        uint32_t blocks = 1 + c.below(5);
        // A block starts below EF00h and takes at most 810h paragraphs with its header, so the
        // chain ends no higher than F70Fh and its segments do not wrap.
        for (uint32_t i = 0; i < blocks && at < 0xEF00; ++i) {
            uint16_t size = static_cast<uint16_t>(0x10 + c.below(0x800));
            if (c.chance(40)) {
                chain.push_back(free_block(size));
            } else {
                chain.push_back(program_block("UMBTSR" + std::to_string(i), size, "COMMAND", " /U"));
            }
            at += size + 1u;
        }
        recipe += " upper";
    }
    b.with_chain(chain);
    // Asked only after with_chain, since the answer holds a segment taken from the finished chain.
    // INT 2Fh AX=D44Dh is the call by which 4DOS and NDOS are recognised.
    if (shell4)
        b.answer_int(0x2F, {{"ax", 0xD44D}},
                     {{"ax", 0x44DD}, {"bx", 0x0304}, {"cx", static_cast<uint16_t>(b.block_segment("COMMAND") + 1)}});

    if (c.chance(55)) {
        XmsSetup x;
        x.entry = xms_entry;
        x.a20_enabled = c.chance(50);
        x.hma_free = c.chance(60);
        x.hma_exists = c.chance(90);
        x.umb_error = pick<uint8_t>(c, {0x80, 0xB1, 0xB0, 0x81});
        // Total and largest block are drawn apart from each other, so the largest can exceed the
        // total.
        x.free_kb = c.word();
        x.largest_kb = c.word();
        x.free_handles = c.byte();
        b.with_xms(x).with_bios_ext_memory(0);
        recipe += " xms";
        if (c.chance(30)) {
            // A driver that refuses one of its functions with a status code.
            uint8_t function = pick<uint8_t>(c, {0x08, 0x08, 0x09, 0x0E, 0x07, 0x01, 0x02, 0x00});
            // 00h among the codes gives a refusal without a reason: AX = 0 and BL = 0.
            uint8_t status = pick<uint8_t>(c, {0x80, 0x81, 0x8E, 0x8F, 0x91, 0xA0, 0xA1, 0xA2, 0x00});
            b.answer_xms(function, {}, {{"ax", 0}, {"dx", c.word()}, {"bl", status}});
            recipe += " xms-refuses-" + hex4(function).substr(2) + "/" + hex4(status).substr(2);
        }
    }
    if (c.chance(40)) {
        EmsSetup e;
        e.device_segment = ems_device_segment;
        e.version = pick<uint8_t>(c, {0x40, 0x32, 0x30, 0x41});
        e.free_pages = static_cast<uint16_t>(c.below(0x100));
        e.max_handles = pick<uint16_t>(c, {255, 64, 16, 0, 1});
        // Up to five handles, whatever max_handles says, so the list can be longer than the
        // driver's stated limit of 0 or 1.
        uint32_t handles = c.below(6);
        // Handle numbers run from 1. The split literal in the names is needed: written as one,
        // \x01b would be read as the single character 1Bh.
        for (uint32_t i = 1; i <= handles; ++i)
            e.handles.push_back({static_cast<uint16_t>(i), static_cast<uint16_t>(c.below(0x80)),
                                 pick<const char*>(c, {"", "VDISK", "SMARTDRV", "a\x01" "b", "LONGNAME9"})});
        b.with_ems(e);
        recipe += " ems";
        if (c.chance(30)) {
            uint16_t function = pick<uint16_t>(c, {0x4600, 0x4200, 0x5202, 0x5900, 0x5901, 0x5402, 0x4D00, 0x5300});
            uint8_t status = pick<uint8_t>(c, {0x80, 0x81, 0x83, 0x84, 0x8F, 0xA4, 0x01});
            b.answer_int(0x67, {{"ax", function}}, {{"ah", status}});
            recipe += " ems-refuses-" + hex4(function) + "/" + hex4(status).substr(2);
        }
    }
    if (c.chance(15)) {
        b.answer_int(0x2F, {{"ax", 0x1600}}, {{"al", pick<uint16_t>(c, {0x03, 0x04, 0x01, 0xFF, 0x80})}});
        recipe += " windows";
    }
    if (c.chance(10))
        b.answer_int(0x2F, {{"ax", 0x4680}}, {{"ax", 0x0000}});
    // DOS in the high memory area: the location flag, the buffers' segment and the answer about
    // free HMA are set together so that they tell the same story.
    if (c.chance(20)) {
        b.with_dos_location(0x10).with_buffers_segment(0xFFFF);
        b.answer_int(0x2F, {{"ax", 0x4A01}}, {{"di", 0xB4E0}, {"cf", 0}});
    }
    if (upper && c.chance(60))
        b.answer_int(0x21, {{"ax", 0x5803}}, {{"cf", 0}});
    if (c.chance(15))
        b.with_crtc_port(0x03B4);
    if (c.chance(20)) {
        // Drawn in its own statement, because the column count is another decision in the same
        // call. The BIOS keeps the number of rows less one, so 0 means a screen of one row.
        uint8_t rows_minus_one = pick<uint8_t>(c, {24, 42, 49, 0});
        b.with_screen(pick<uint16_t>(c, {40, 80, 132}), rows_minus_one, 4096);
    }
    if (c.chance(10))
        b.without_bios_config();
    b.with_device_info(pick<uint16_t>(c, {0x00D3, 0x00D3, 0x0002, 0x0042, 0x0084, 0x80C0}));
    return b;
}

// ---- mutations -----------------------------------------------------------

void mutate_mcb(Work& w)
{
    // The header comes from the chain as it was built, so a header stays reachable even after an
    // earlier mutation has broken the links leading to it.
    uint16_t h = w.some_header();
    switch (w.c.below(5)) {
    // The word at 3 is the block's size and leads to the next header. One more than the true size
    // sends a walk one paragraph past that header.
    case 0: w.put_word(h, 3, odd_word(w.c, w.word(h, 3))); w.note("size@" + hex4(h)); break;
    case 1: {
        // Half of the owners come from the list, where 0000h is a free block and 0008h is DOS. The
        // rest are another program's PSP or a word near the header's own segment.
        uint16_t owner = w.c.chance(50) ? pick<uint16_t>(w.c, {0x0000, 0x0008, 0x0007, 0xFFFA, 0xFFFE, 0xFFFD,
                                                               0xFFF7, 0xFFFF, xms_entry.segment, first_mcb})
                                        : w.c.chance(50) ? w.some_psp() : odd_word(w.c, h);
        w.put_word(h, 1, owner);
        w.note("owner@" + hex4(h));
        break;
    }
    case 2: w.put(h, 0, pick<uint8_t>(w.c, {'M', 'Z', 'D', 0x00, 'm', w.c.byte()})); w.note("sig@" + hex4(h)); break;
    case 3: {
        static const char* names[] = {"SC", "SD", "UMB", "386M3", "DR DOS", "\x01\x02", "\xE9\xFF", "A B C"};
        const char* n = names[w.c.below(8)];
        // Each of the eight bytes decides for itself whether to be odd; the others take the name,
        // padded with zeros. The length test comes before n[i], so a short name is not read past
        // its end.
        for (uint16_t i = 0; i < 8; ++i)
            w.put(h, static_cast<uint16_t>(8 + i), w.c.chance(20) ? odd_byte(w.c) : i < strlen(n) ? n[i] : 0);
        w.note("name@" + hex4(h));
        break;
    }
    default:
        // The three bytes between the size and the name.
        w.put(h, 5, w.c.chance(70) ? 'X' : odd_byte(w.c));
        w.put(h, 6, pick<uint8_t>(w.c, {'W', 'Y', 0}));
        w.put(h, 7, w.c.chance(70) ? 0 : odd_byte(w.c));
        w.note("xmark@" + hex4(h));
        break;
    }
}

void mutate_psp(Work& w)
{
    uint16_t p = w.c.chance(30) ? w.image.psp : w.some_psp();
    switch (w.c.below(6)) {
    // Words are stored low byte first: 20CDh is the bytes CD 20, INT 20h, with which a PSP begins,
    // and 21CDh at 50h is INT 21h.
    case 0: w.put_word(p, 0, pick<uint16_t>(w.c, {0x20CD, 0x27CD, 0x0000, w.c.word()})); break;
    case 1: w.put_word(p, 2, odd_word(w.c, w.word(p, 2))); break;
    case 2: w.put_word(p, 0x16, odd_word(w.c, w.word(p, 0x16))); break;
    // The environment's segment. It can be made to point at the PSP itself, so that program data
    // is read as strings.
    case 3: w.put_word(p, 0x2C, w.c.chance(30) ? p : odd_word(w.c, w.word(p, 0x2C))); break;
    case 4: w.put_word(p, 0x50, pick<uint16_t>(w.c, {0x21CD, 0x0000, w.c.word()})); break;
    default: {
        // The command tail: a length that lies, controls, high bytes, no CR.
        w.put(p, 0x80, pick<uint8_t>(w.c, {0x00, 0x7E, 0x7F, 0x80, 0xFF, w.c.byte(), 0x0D}));
        uint32_t n = w.c.below(0x80);
        for (uint32_t i = 0; i < n; ++i) {
            uint8_t b = odd_byte(w.c);
            // The own tail keeps away from the help switch (another frame).
            if (p == w.image.psp && (b == '?' || b == 'H' || b == 'h'))
                b = 'N';
            w.put(p, static_cast<uint16_t>(0x81 + i), b);
        }
        break;
    }
    }
    w.note("psp@" + hex4(p));
}

void mutate_environment(Work& w)
{
    uint16_t p = w.c.chance(40) ? w.image.psp : w.some_psp();
    // Read from memory as it stands now: an earlier mutation may have changed it, and the writes
    // below then land wherever it points. An environment at 0 has its header at FFFFh, by the
    // cast.
    uint16_t env = w.word(p, 0x2C);
    switch (w.c.below(5)) {
    case 0: {
        // No double zero anywhere in the block, and past it.
        uint32_t n = (w.word(static_cast<uint16_t>(env - 1), 3) + 2u) * 16u;
        for (uint32_t i = 0; i < n && w.at(env, 0) + i < w.mem.size(); ++i)
            w.mem[w.at(env, 0) + i] = static_cast<uint8_t>('A' + i % 26);
        break;
    }
    case 1: w.put_word(static_cast<uint16_t>(env - 1), 3, odd_word(w.c, w.word(static_cast<uint16_t>(env - 1), 3))); break;
    case 2: {
        static const char* vars[] = {"OS=DRDOS", "OS=NWDOS", "VER=", "COMSPEC=C:\\NDOS.COM",
                                     "A LONG ENTRY WITHOUT ANY EQUALS SIGN THAT GOES ON AND ON FOR MORE THAN SEVENTY-NINE CHARACTERS"};
        std::string v = vars[w.c.below(5)];
        // The last turn writes the string's own zero, the line after it the second zero that ends
        // the list, and then comes the count word that stands before the program's path. "VER="
        // fills bytes 0 to 3, the zeros are 4 and 5, the count is at 6.
        for (size_t i = 0; i <= v.size(); ++i)
            w.put(env, static_cast<uint16_t>(i), i < v.size() ? v[i] : 0);
        w.put(env, static_cast<uint16_t>(v.size() + 1), 0);
        w.put_word(env, static_cast<uint16_t>(v.size() + 2), pick<uint16_t>(w.c, {1, 0, 2, 0xFFFF}));
        break;
    }
    case 3: {
        // A path with no end in sight, or a path of one long name.
        uint16_t from = static_cast<uint16_t>(w.c.below(0x40));
        uint32_t n = 100 + w.c.below(400);
        for (uint32_t i = 0; i < n; ++i)
            w.put(env, static_cast<uint16_t>(from + i), w.c.chance(10) ? '\\' : static_cast<uint8_t>('A' + i % 26));
        break;
    }
    default: w.random_fill(w.at(env, 0), 16 + w.c.below(0x400), false); break;
    }
    w.note("env@" + hex4(env));
}

void mutate_lol(Work& w)
{
    // One branch changes the answer that tells where the table is, the other a word of the table
    // itself.
    uint16_t s = lol_segment, o = lol_offset;
    if (w.c.chance(30)) {
        // Where INT 21h AH=52h says the List of Lists is.
        FarAddress to{pick<uint16_t>(w.c, {0x0000, 0x0001, 0xFFFF, 0x0002, w.c.word()}),
                      pick<uint16_t>(w.c, {0x0000, 0xFFFF, 0xF000, w.c.word()})};
        // Not inside the program's own 64 KB: read there, it is the program's
        // stack and data as they stand at that moment, which a replay cannot
        // know, and DOS never puts its tables there.
        const uint32_t linear = uint32_t(to.segment) * 16 + to.offset, own = uint32_t(w.image.psp) * 16;
        // Flipping the top bit moves the address by 80000h bytes, far more than the 10000h of the
        // window, so the result lies outside it.
        if (linear >= own && linear < own + 0x10000)
            to.segment ^= 0x8000;
        // The answer is known by its first input register. If an earlier mutation dropped it
        // nothing changes here, though the note is still written.
        for (CallAnswer& a : w.image.calls)
            if (a.kind == CallKind::interrupt && a.number == 0x21 && !a.in.empty() && a.in[0].reg == RegName::ah &&
                a.in[0].value == 0x52)
                a.out = {{RegName::es, to.segment}, {RegName::bx, to.offset}};
        w.note("lol->" + hex4(to.segment) + ":" + hex4(to.offset));
        return;
    }
    // The word at -2 holds the segment of the first memory block, and so the start of every walk;
    // it is listed twice.
    int16_t delta = pick<int16_t>(w.c, {-2, -2, -6, -8, 0x14, 0x15, 0x45});
    w.put_word(s, static_cast<uint16_t>(o + delta), odd_word(w.c, w.word(s, static_cast<uint16_t>(o + delta))));
    w.note("lol" + std::to_string(delta));
}

void mutate_bios_and_video(Work& w)
{
    switch (w.c.below(4)) {
    case 0: w.put_word(0x40, 0x4A, odd_word(w.c, 80)); w.note("columns"); break;
    case 1: w.put(0x40, 0x84, odd_byte(w.c)); w.note("rows"); break;
    case 2: w.put_word(0x40, 0x4C, odd_word(w.c, 4096)); w.note("regen"); break;
    default: {
        // Headers and noise in the video buffers and the ROM area.
        uint16_t seg = pick<uint16_t>(w.c, {0xA000, 0xB000, 0xB800, 0xC000, 0x9FFF, 0xAFFF, 0xB7FF});
        seg = static_cast<uint16_t>(seg + w.c.below(0x40) * 0x10);
        // Begins at a multiple of 100h bytes from the chosen segment and runs for at most 400Fh
        // bytes, with signatures mixed in.
        w.random_fill(w.at(seg, 0), 16 + w.c.below(0x4000), true);
        w.note("video@" + hex4(seg));
        break;
    }
    }
}

void mutate_upper(Work& w)
{
    // A header somewhere up high: a link to itself, past the end, or nothing.
    uint16_t seg = static_cast<uint16_t>(0xA000 + w.c.below(0x6000));
    if (w.c.chance(20))
        seg = pick<uint16_t>(w.c, {0xFFF0, 0xFFFE, 0xFFFF, 0xFFFC, 0xF000, 0xE000});
    w.put(seg, 0, pick<uint8_t>(w.c, {'M', 'Z'}));
    w.put_word(seg, 1, odd_word(w.c, static_cast<uint16_t>(seg + 1)));
    // FFFFh - seg is the size whose next header would be just past the last segment: at E000h it
    // is 1FFFh, and E000h + 1FFFh + 1 = 10000h. One less puts the next header at FFFFh, one more
    // makes the sum wrap.
    w.put_word(seg, 3, odd_word(w.c, static_cast<uint16_t>(0xFFFF - seg)));
    if (w.c.chance(50)) {
        // Wraps at 16 bits. With a size of FFFFh the next header is this one again, and the two
        // writes below then change its signature and size.
        uint16_t next = static_cast<uint16_t>(seg + w.word(seg, 3) + 1);
        w.put(next, 0, 'M');
        w.put_word(next, 3, odd_word(w.c, 0));
    }
    w.note("upper@" + hex4(seg));
}

void mutate_vectors(Work& w)
{
    uint8_t v = pick<uint8_t>(w.c, {0x67, 0x2E, 0x2F, 0x21, 0x15, w.c.byte()});
    uint16_t seg = odd_word(w.c, 0xC000);
    // Each vector is four bytes, offset first: 67h has its offset at 019Ch and its segment at
    // 019Eh.
    w.put_word(0, static_cast<uint16_t>(v * 4), w.c.word());
    w.put_word(0, static_cast<uint16_t>(v * 4 + 2), seg);
    // Programs look for this name at offset 0Ah of the INT 67h handler's segment. Written here, it
    // announces an EMS driver even on a machine that has no answers for one.
    if (v == 0x67 && w.c.chance(60)) {
        const char* name = "EMMXXXX0";
        for (uint16_t i = 0; i < 8; ++i)
            w.put(seg, static_cast<uint16_t>(0x0A + i), static_cast<uint8_t>(name[i]));
    }
    w.note("vector" + hex4(v).substr(2) + "->" + hex4(seg));
}

// A register value that fits the register.
uint16_t odd_value(Choices& c, RegName r, uint16_t near)
{
    return reg_is_byte(r) ? odd_byte(c) : odd_word(c, near);
}

RegName some_reg(Choices& c)
{
    // Covers the registers from the first up to dl; a register declared after dl would not be
    // drawn.
    return static_cast<RegName>(c.below(static_cast<uint32_t>(RegName::dl) + 1));
}

std::vector<uint8_t> some_buffer(Choices& c)
{
    // Mostly under 40 bytes, now and then up to 1099, and possibly none.
    std::vector<uint8_t> bytes(c.chance(20) ? c.below(1100) : c.below(40));
    for (uint8_t& b : bytes)
        b = odd_byte(c);
    return bytes;
}

void mutate_answer(Work& w)
{
    std::vector<CallAnswer>& calls = w.image.calls;
    if (calls.empty() || w.c.chance(25)) {
        // A new answer, taken before the others for its question.
        struct Question {
            CallKind kind;
            uint8_t number;
            RegName reg;
            uint16_t value;
        };
        static const Question questions[] = {
            {CallKind::interrupt, 0x21, RegName::ax, 0x3000}, {CallKind::interrupt, 0x21, RegName::ax, 0x3306},
            {CallKind::interrupt, 0x21, RegName::ax, 0x5802}, {CallKind::interrupt, 0x21, RegName::ax, 0x5803},
            {CallKind::interrupt, 0x21, RegName::ah, 0x52},   {CallKind::interrupt, 0x21, RegName::ax, 0x4400},
            {CallKind::interrupt, 0x2F, RegName::ax, 0x4300}, {CallKind::interrupt, 0x2F, RegName::ax, 0x4310},
            {CallKind::interrupt, 0x2F, RegName::ax, 0x1600}, {CallKind::interrupt, 0x2F, RegName::ax, 0x4680},
            {CallKind::interrupt, 0x2F, RegName::ax, 0x4A01}, {CallKind::interrupt, 0x2F, RegName::ax, 0x5500},
            {CallKind::interrupt, 0x2F, RegName::ax, 0xD44D}, {CallKind::interrupt, 0x15, RegName::ah, 0xC0},
            {CallKind::interrupt, 0x15, RegName::ah, 0x88},   {CallKind::interrupt, 0x67, RegName::ah, 0x40},
            {CallKind::interrupt, 0x67, RegName::ah, 0x41},   {CallKind::interrupt, 0x67, RegName::ah, 0x42},
            {CallKind::interrupt, 0x67, RegName::ah, 0x46},   {CallKind::interrupt, 0x67, RegName::ah, 0x4D},
            {CallKind::interrupt, 0x67, RegName::ax, 0x5202}, {CallKind::interrupt, 0x67, RegName::ax, 0x5300},
            {CallKind::interrupt, 0x67, RegName::ax, 0x5402}, {CallKind::interrupt, 0x67, RegName::ax, 0x5900},
            {CallKind::interrupt, 0x67, RegName::ax, 0x5901}, {CallKind::xms, 0x00, RegName::ax, 0},
            {CallKind::xms, 0x01, RegName::ax, 0},            {CallKind::xms, 0x02, RegName::ax, 0},
            {CallKind::xms, 0x07, RegName::ax, 0},            {CallKind::xms, 0x08, RegName::ax, 0},
            {CallKind::xms, 0x09, RegName::ax, 0},            {CallKind::xms, 0x0A, RegName::ax, 0},
            {CallKind::xms, 0x0E, RegName::ax, 0},            {CallKind::xms, 0x10, RegName::ax, 0},
        };
        const Question& q = questions[w.c.below(sizeof questions / sizeof questions[0])];
        CallAnswer a;
        a.kind = q.kind;
        a.number = q.number;
        // For an XMS call the number is itself the function, so no input register is asked for and
        // the table's register and value only fill the columns.
        if (q.kind == CallKind::interrupt)
            a.in.push_back({q.reg, q.value});
        uint32_t regs = 1 + w.c.below(4);
        for (uint32_t i = 0; i < regs; ++i) {
            RegName r = some_reg(w.c);
            a.out.push_back({r, odd_value(w.c, r, 0)});
        }
        // Three outcomes: no word about carry at all, carry clear, or carry set. Zero works the
        // same way.
        if (w.c.chance(50))
            a.cf = w.c.chance(50);
        if (w.c.chance(20))
            a.zf = w.c.chance(50);
        if (w.c.chance(30))
            a.buffer = some_buffer(w.c);
        calls.insert(calls.begin(), a);
        w.note("new-answer" + hex4(q.number).substr(2) + "/" + hex4(q.value));
        return;
    }
    // The index counts in the list as it stands now. Earlier insertions and drops shift it, so
    // numbers in a recipe are to be read in order from the start.
    size_t i = w.c.below(static_cast<uint32_t>(calls.size()));
    CallAnswer& a = calls[i];
    switch (w.c.below(7)) {
    case 6:
        // A refusal with a status code, as each kind of handler reports one.
        if (a.kind == CallKind::xms) {
            a.out = {{RegName::ax, 0}, {RegName::bl, odd_byte(w.c)}};
        } else if (a.number == 0x67) {
            a.out = {{RegName::ah, odd_byte(w.c)}};
        } else {
            a.out = {{RegName::ax, odd_word(w.c, 1)}};
            a.cf = true;
        }
        break;
    // Returns at once, because after the erase the reference a no longer names the chosen answer.
    case 0: calls.erase(calls.begin() + static_cast<long>(i)); w.note("drop-answer" + std::to_string(i)); return;
    case 1: a.cf = w.c.chance(50); break;
    case 2: a.out.clear(); break;
    case 3: a.buffer = some_buffer(w.c); break;
    case 4: {
        // The same question answered twice, the second time differently.
        CallAnswer twice = a;
        for (RegValue& v : twice.out)
            v.value = odd_value(w.c, v.reg, v.value);
        // The copy is finished before the insert, which may move the elements and leave a
        // dangling; nothing uses a afterwards.
        calls.insert(calls.begin() + static_cast<long>(i) + 1, twice);
        break;
    }
    default:
        // The empty test must come first: the other branch would ask for a number below 0, a
        // division by zero.
        if (a.out.empty() || w.c.chance(30)) {
            RegName r = some_reg(w.c);
            a.out.push_back({r, odd_value(w.c, r, 0)});
        } else {
            RegValue& v = a.out[w.c.below(static_cast<uint32_t>(a.out.size()))];
            v.value = odd_value(w.c, v.reg, v.value);
        }
        break;
    }
    w.note("answer" + std::to_string(i));
}

void mutate_piece(Work& w)
{
    // Raw bytes anywhere in the address space.
    uint32_t from = w.c.below(static_cast<uint32_t>(w.mem.size()));
    // Half of the starts are drawn again within the 640 KB of conventional memory, where the chain
    // and the programs lie. The first draw is used up either way.
    if (w.c.chance(50))
        from = w.c.below(0xA0000);
    uint32_t n = 1 + w.c.below(w.c.chance(80) ? 64 : 0x8000);
    // Short runs spend at least one decision on each byte, long ones only the few that seed
    // random_fill.
    if (n <= 64) {
        for (uint32_t i = 0; i < n && from + i < w.mem.size(); ++i)
            w.mem[from + i] = odd_byte(w.c);
    } else {
        w.random_fill(from, n, w.c.chance(50));
    }
    w.note("bytes@" + std::to_string(from));
}

void mutate_other(Work& w)
{
    switch (w.c.below(4)) {
    case 0: w.image.fill = pick<uint8_t>(w.c, {0xFF, 'M', 'Z', 0xF6, w.c.byte()}); w.note("fill"); break;
    case 1: {
        uint8_t value = w.c.byte();
        // 17h and 18h are the low and high byte of the extended memory size in CMOS.
        w.image.cmos[w.c.chance(50) ? 0x17 : 0x18] = value;
        w.note("cmos");
        break;
    }
    case 2: w.image.device_info = odd_word(w.c, 0x00D3); w.note("device"); break;
    default: w.image.fail_after = w.c.below(0x4000); w.note("fail_after"); break;
    }
}

// Everything at random: the IVT, the BIOS data, the chain, the PSP.
void random_memory(Work& w)
{
    // Starting at 0253:0000 spares the vectors, the BIOS data and the List of Lists at 0116:0026,
    // so a walk still finds its way into the noise.
    bool keep_low = w.c.chance(50);
    uint32_t from = keep_low ? w.at(first_mcb, 0) : 0;
    w.random_fill(from, static_cast<uint32_t>(w.mem.size()) - from, w.c.chance(60));
    w.note(keep_low ? "random-above-chain" : "random-memory");
}

// The memory as pieces. With a fill byte other than zero, long runs of
// zeros are left to it; otherwise the memory is one piece.
void cut_pieces(Work& w)
{
    w.image.memory.clear();
    if (w.image.fill == 0) {
        // Memory that no piece covers reads as the fill byte, so with a fill of zero the trailing
        // zeros can go without changing the machine.
        size_t used = w.mem.size();
        while (used > 0 && w.mem[used - 1] == 0)
            --used;
        w.mem.resize(used);
        w.image.memory.push_back(MemoryPiece{0, 0, std::move(w.mem), "hostile"});
        return;
    }
    const uint8_t* m = w.mem.data();
    const size_t n = w.mem.size();
    size_t i = 0;
    while (i < n) {
        // Skips zeros of any length, both at the start of memory and what is left of a gap after a
        // cut.
        while (i < n && m[i] == 0)
            ++i;
        size_t start = i, zeros = 0;
        // Runs on until 256 zeros in a row or the end of memory; any other byte starts the count
        // again. 100 zeros stay inside their piece as real zeros, while 300 split it and read as
        // the fill byte.
        while (i < n && zeros < fill_gap_bytes) {
            zeros = m[i] == 0 ? zeros + 1 : 0;
            ++i;
        }
        // Takes the counted zeros off the end, also when memory ended before there were 256.
        size_t end = i - zeros;
        if (end > start) {
            MemoryPiece p;
            // 12345h becomes 1234:0005. From 1 MB on the segment stays at FFFFh and the offset
            // grows: 100010h is FFFF:0020.
            p.segment = static_cast<uint16_t>(std::min<size_t>(start >> 4, 0xFFFF));
            p.offset = static_cast<uint16_t>(start - p.segment * 16u);
            p.bytes.assign(m + start, m + end);
            p.source = "hostile";
            w.image.memory.push_back(std::move(p));
        }
    }
}

} // namespace

// Builds the valid layout, copies it into flat memory, notes where its headers and PSPs are,
// breaks it, and cuts the memory into pieces again. The same decisions in the same order give the
// same machine, so adding, dropping or moving one changes what existing seeds mean.
HostileMachine hostile_machine(Choices& c)
{
    Work w{c, {}, {}, {}, {}, ""};
    ImageBuilder b = layout(c, w.recipe);
    w.image = b.build();
    // The builder's memory is one piece from 0000:0000.
    w.mem = std::move(w.image.memory.front().bytes);
    w.mem.resize(memory_space_bytes, 0);
    // Must run while the chain is still whole, since the mutations aim by these lists. A first
    // header at 0253h with B0h paragraphs leads to 0304h. The counter is wider than a segment, so
    // a large size ends the loop instead of wrapping.
    for (uint32_t s = first_mcb; s < 0xFFF0 && w.headers.size() < 64;) {
        uint16_t h = static_cast<uint16_t>(s);
        if (w.byte(h, 0) != 'M' && w.byte(h, 0) != 'Z')
            break;
        w.headers.push_back(h);
        // A block that is its own owner holds a PSP; an environment block belongs to another
        // segment and is left out.
        if (w.word(h, 1) == h + 1)
            w.psps.push_back(static_cast<uint16_t>(h + 1));
        if (w.byte(h, 0) == 'Z')
            break;
        s += w.word(h, 3) + 1u;
    }
    w.recipe += " |";

    // Comes before the mutations, so that they still leave their marks on top of the noise.
    if (c.chance(4))
        random_memory(w);
    // From none, which leaves the layout valid, to 3 + 23 = 26.
    uint32_t mutations = c.below(4);
    mutations += c.chance(35) ? c.below(24) : 0;
    for (uint32_t i = 0; i < mutations; ++i) {
        switch (c.below(12)) {
        case 0: case 1: mutate_mcb(w); break;
        case 2: mutate_psp(w); break;
        case 3: mutate_environment(w); break;
        case 4: mutate_lol(w); break;
        case 5: mutate_bios_and_video(w); break;
        case 6: mutate_upper(w); break;
        case 7: mutate_vectors(w); break;
        case 8: case 9: mutate_answer(w); break;
        case 10: mutate_piece(w); break;
        default: mutate_other(w); break;
        }
    }

    // Keys: a few typed ahead, then a cycle that never stays on zero.
    w.image.typed_ahead.clear();
    // The count is drawn once, when the loop starts: none, one or two keys.
    for (uint32_t i = c.below(3); i > 0; --i)
        w.image.typed_ahead.push_back(odd_byte(c));
    // If 00h is picked, it and the 3Bh after it form one extended key.
    w.image.typed = {pick<uint8_t>(c, {0x0D, 0x00, 0x1B, 'q'}), 0x3B, 0x0D};
    // Has to come after every change to memory and to the fill byte: it decides by the fill how to
    // cut, and may move the memory out of w.
    cut_pieces(w);
    return HostileMachine{std::move(w.image), std::move(w.recipe)};
}
