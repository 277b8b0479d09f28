// Lays out a machine image in memory: IVT, BIOS data area, List of Lists, the
// MCB chain with PSPs and environments, and the answers of DOS, BIOS and drivers.
#include "image_builder.h"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr uint16_t bios_segment = 0xF000;
constexpr uint16_t bios_iret_offset = 0xFF53;  // a bare IRET in the BIOS
constexpr uint16_t dos_owner = 0x0008;

// The whole address space, zeroed. Segment and offset are joined without a wrap at 1 MB, so
// FFFF:0010 is byte 100000h, and an address past the end throws out of at(). Code below relies on
// the zeros: string ends and name padding are never written.
struct Memory {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(memory_space_bytes, 0);

    void put(uint16_t segment, uint16_t offset, uint8_t value) { bytes.at(segment * 16u + offset) = value; }
    void word(uint16_t segment, uint16_t offset, uint16_t value)
    {
        // Low byte first, as the 8086 stores a word. The offset wraps at 64 KB: the high byte of a
        // word at FFFFh goes to offset 0 of the same segment.
        put(segment, offset, static_cast<uint8_t>(value));
        put(segment, static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
    }
    void text(uint16_t segment, uint16_t offset, const std::string& s)
    {
        for (size_t i = 0; i < s.size(); ++i)
            put(segment, static_cast<uint16_t>(offset + i), static_cast<uint8_t>(s[i]));
    }
};

// Counts what build() lays for an environment, and must change with it, since layout() sizes the
// block from this. The default variables take 23 + 12 + 12 bytes and the closing zero makes 48;
// the path C:\ZEPLOD.EXE adds 16, which gives 64 bytes or 4 paragraphs.
uint16_t environment_bytes(const Block& b)
{
    size_t n = 1;  // the zero that ends the strings
    for (const std::string& v : b.vars)
        n += v.size() + 1;
    // The word 0001h before the path, the path and its ending zero.
    if (!b.program_path.empty())
        n += 2 + b.program_path.size() + 1;
    return static_cast<uint16_t>(n);
}

// Checks the range before the value is stored, so that a typing slip in a test throws instead of
// being cut to the register's width. A dword register takes any value.
RegValue reg_value(const std::string& name, uint32_t value)
{
    RegName reg;
    if (!reg_from_text(name, reg))
        throw std::invalid_argument("unknown register \"" + name + "\"");
    if (reg_is_byte(reg) && value > 0xFF)
        throw std::invalid_argument("register " + name + " takes a byte");
    if (!reg_is_byte(reg) && !reg_is_dword(reg) && value > 0xFFFF)
        throw std::invalid_argument("register " + name + " takes a word");
    return {reg, value};
}

// Compares what is asked and not what is answered. The input registers are sorted first, so their
// order in a test does not matter, but the same registers must be named: a question on AH=58h is
// not the one on AX=5803h.
bool same_question(const CallAnswer& a, const CallAnswer& b)
{
    auto key = [](const CallAnswer& c) {
        std::vector<std::pair<int, uint16_t>> k;
        for (const RegValue& v : c.in)
            k.emplace_back(static_cast<int>(v.reg), v.value);
        std::sort(k.begin(), k.end());
        return k;
    };
    return a.kind == b.kind && a.number == b.number && key(a) == key(b);
}

}  // namespace

// Turns the short register lists of the tests into an answer. "cf" and "zf" among the outputs set
// the flags; the other names must be registers, or reg_value throws.
CallAnswer make_answer(CallKind kind, uint8_t number, const RegList& in, const RegList& out)
{
    CallAnswer a;
    a.kind = kind;
    a.number = number;
    for (const auto& r : in)
        a.in.push_back(reg_value(r.first, r.second));
    for (const auto& r : out) {
        if (r.first == "cf" || r.first == "zf") {
            if (r.second > 1)
                throw std::invalid_argument(r.first + " takes 0 or 1");
            (r.first == "cf" ? a.cf : a.zf) = r.second == 1;
        } else {
            a.out.push_back(reg_value(r.first, r.second));
        }
    }
    return a;
}

Block dos_block(uint16_t paragraphs, const std::string& name)
{
    Block b;
    b.paragraphs = paragraphs;
    b.owner = dos_owner;
    b.name = name;
    return b;
}

Block free_block(uint16_t paragraphs)
{
    Block b;
    b.paragraphs = paragraphs;
    return b;
}

// The owner is named by label because its segment is known only after layout(). build() looks it
// up and throws when the chain has no block with that label.
Block data_block(const std::string& owner, uint16_t paragraphs, const std::string& name)
{
    Block b;
    b.paragraphs = paragraphs;
    b.owner_label = owner;
    b.name = name;
    return b;
}

Block program_block(const std::string& name, uint16_t paragraphs, const std::string& parent, const std::string& tail)
{
    Block b;
    b.kind = Block::program;
    b.label = name;
    b.name = name;
    b.paragraphs = paragraphs;
    // A program that is its own parent, as a first shell is, gets an empty label, which build()
    // turns into its own PSP. Looked up by name, the parent could be an earlier block with the
    // same label.
    b.parent_label = parent == name ? "" : parent;
    b.tail = tail;
    return b;
}

// With `paragraphs` 0, layout() makes the block just large enough for its text. The program finds
// this block through the owner label, wherever in the chain it lies.
Block env_block(const std::string& owner, std::vector<std::string> vars, const std::string& program_path,
                uint16_t paragraphs)
{
    Block b;
    b.kind = Block::environment;
    b.owner_label = owner;
    b.vars = std::move(vars);
    b.program_path = program_path;
    b.paragraphs = paragraphs;
    return b;
}

// The block of the program that makes the report: build() needs one and takes the image's PSP from
// it. With `paragraphs` 0 it reaches up to the top of memory.
Block own_block(const std::string& name, const std::string& tail, uint16_t paragraphs)
{
    Block b = program_block(name, paragraphs, "COMMAND", tail);
    b.own = true;
    return b;
}

// The environment of ZEPLOD lies before its program, as DOS allocates it first when it loads one.
// The own block comes last, so it can take the memory that is left. The shell must be labelled
// COMMAND: own_block names it as parent, and build() and default_answers() look for it.
std::vector<Block> default_chain()
{
    const std::vector<std::string> vars{"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\DOS", "PROMPT=$P$G"};
    return {
        dos_block(0x00B0, "SD"),
        program_block("COMMAND", 0x00B8, "COMMAND"),
        env_block("COMMAND", vars, "", 0x0010),
        env_block("ZEPLOD", vars, "C:\\ZEPLOD.EXE"),
        own_block("ZEPLOD"),
    };
}

ImageBuilder::ImageBuilder() : chain_(default_chain()) {}

ImageBuilder& ImageBuilder::with_description(const std::string& text) { description_ = text; return *this; }
ImageBuilder& ImageBuilder::with_dos_oem(uint8_t oem) { dos_oem_ = oem; return *this; }
ImageBuilder& ImageBuilder::with_dos_version(uint8_t major, uint8_t minor)
{
    dos_major_ = major;
    dos_minor_ = minor;
    return *this;
}
ImageBuilder& ImageBuilder::with_dos_location(uint8_t flags) { dos_location_ = flags; return *this; }
// Replaces the chain whole, the default one included, so the new blocks must bring their own block
// and the COMMAND that it names as parent.
ImageBuilder& ImageBuilder::with_chain(std::vector<Block> blocks) { chain_ = std::move(blocks); return *this; }
ImageBuilder& ImageBuilder::with_first_mcb(uint16_t segment) { first_mcb_ = segment; return *this; }
// Also moves the end of an own block without a size, and the top that its PSP states.
ImageBuilder& ImageBuilder::with_top_of_memory(uint16_t segment) { top_of_memory_ = segment; return *this; }
ImageBuilder& ImageBuilder::with_bios_memory_kb(uint16_t kb) { bios_memory_kb_ = kb; return *this; }
// Applied after the vectors that build() sets itself, in the order of the calls, so it overrides
// the BIOS IRET, the shell's INT 2Eh and the EMS driver.
ImageBuilder& ImageBuilder::with_vector(uint8_t number, uint16_t segment, uint16_t offset)
{
    vectors_.emplace_back(number, FarAddress{offset, segment});
    return *this;
}
ImageBuilder& ImageBuilder::with_screen(uint16_t columns, uint8_t rows_minus_one, uint16_t regen_bytes)
{
    columns_ = columns;
    rows_minus_one_ = rows_minus_one;
    regen_bytes_ = regen_bytes;
    return *this;
}
ImageBuilder& ImageBuilder::with_crtc_port(uint16_t port) { crtc_port_ = port; return *this; }
ImageBuilder& ImageBuilder::with_lol(uint16_t segment, uint16_t offset)
{
    lol_ = FarAddress{offset, segment};
    return *this;
}
ImageBuilder& ImageBuilder::with_buffers_segment(uint16_t segment) { buffers_segment_ = segment; return *this; }
ImageBuilder& ImageBuilder::with_lol_ext_memory_kb(uint16_t kb) { lol_ext_memory_kb_ = kb; return *this; }
// Turns the BIOS configuration call back on as well, so of this and without_bios_config the later
// call decides.
ImageBuilder& ImageBuilder::with_bios_ext_memory(uint16_t available_kb)
{
    bios_config_ = true;
    bios_ext_kb_ = available_kb;
    return *this;
}
ImageBuilder& ImageBuilder::without_bios_config() { bios_config_ = false; return *this; }
ImageBuilder& ImageBuilder::with_xms(const XmsSetup& xms) { xms_ = xms; return *this; }
ImageBuilder& ImageBuilder::with_ems(const EmsSetup& ems) { ems_ = ems; return *this; }
// Written last, over all that build() has laid, in the order of the calls; a test can thus damage
// a header or a PSP. The layout is not computed anew from such bytes: block_segment() still gives
// the place from the chain's description.
ImageBuilder& ImageBuilder::with_bytes(uint16_t segment, uint16_t offset, const std::vector<uint8_t>& bytes)
{
    pokes_.emplace_back(FarAddress{offset, segment}, bytes);
    return *this;
}
// No zero is added after the text.
ImageBuilder& ImageBuilder::with_text(uint16_t segment, uint16_t offset, const std::string& text)
{
    return with_bytes(segment, offset, std::vector<uint8_t>(text.begin(), text.end()));
}
ImageBuilder& ImageBuilder::with_word(uint16_t segment, uint16_t offset, uint16_t value)
{
    return with_bytes(segment, offset, {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)});
}
ImageBuilder& ImageBuilder::with_device_info(uint16_t info) { device_info_ = info; return *this; }
ImageBuilder& ImageBuilder::with_fail_after(uint64_t bytes) { fail_after_ = bytes; return *this; }
ImageBuilder& ImageBuilder::with_typed_ahead(const std::vector<uint8_t>& keys) { typed_ahead_ = keys; return *this; }
ImageBuilder& ImageBuilder::with_keys(const std::vector<uint8_t>& keys) { typed_ = keys; return *this; }
ImageBuilder& ImageBuilder::with_cmos(uint8_t reg, uint8_t value) { cmos_[reg] = value; return *this; }

// Takes the place of a default answer to the same question, see same_question. An empty `buffer`
// means that the call fills none.
ImageBuilder& ImageBuilder::answer_int(uint8_t vector, const RegList& in, const RegList& out,
                                       const std::vector<uint8_t>& buffer)
{
    CallAnswer a = make_answer(CallKind::interrupt, vector, in, out);
    if (!buffer.empty())
        a.buffer = buffer;
    answers_.push_back(a);
    return *this;
}

ImageBuilder& ImageBuilder::answer_xms(uint8_t function, const RegList& in, const RegList& out)
{
    answers_.push_back(make_answer(CallKind::xms, function, in, out));
    return *this;
}

// The first block with the label wins, and -1 means none. Blocks without a label, such as those
// from env_block and data_block, are never found.
int ImageBuilder::find_block(const std::string& label) const
{
    for (size_t i = 0; i < chain_.size(); ++i)
        if (!chain_[i].label.empty() && chain_[i].label == label)
            return static_cast<int>(i);
    return -1;
}

// Gives each block its header segment and final size, in the chain's order, so that an index into
// the chain is also one into the result. Nothing is written here; build() and the segment queries
// share these numbers.
std::vector<ImageBuilder::Laid> ImageBuilder::layout() const
{
    std::vector<Laid> laid;
    uint32_t next = first_mcb_;
    for (const Block& b : chain_) {
        // A block with `at` set goes there and the next ones follow it. The size of the block
        // before is not stretched to reach it.
        uint16_t header = b.at ? b.at : static_cast<uint16_t>(next);
        uint16_t paragraphs = b.paragraphs;
        // One paragraph goes to the header: from 0400h with the top at A000h the block gets 9BFFh
        // paragraphs. A block after it then has its header at A000h exactly, which is how upper
        // memory is chained on.
        if (paragraphs == 0 && b.own)
            paragraphs = static_cast<uint16_t>(top_of_memory_ - header - 1);
        // Rounded up to whole paragraphs: 64 bytes take 4, 65 take 5.
        if (paragraphs == 0 && b.kind == Block::environment)
            paragraphs = static_cast<uint16_t>((environment_bytes(b) + 15) / 16);
        laid.push_back({header, paragraphs});
        next = header + 1u + paragraphs;
    }
    return laid;
}

// The first paragraph behind the block's header, which is the PSP when the block is a program.
// `laid` must come from layout() of the present chain.
uint16_t ImageBuilder::psp_of(const std::string& label, const std::vector<Laid>& laid) const
{
    int i = find_block(label);
    if (i < 0)
        throw std::invalid_argument("no block labelled \"" + label + "\" in the chain");
    return static_cast<uint16_t>(laid[i].header + 1);
}

// The segment of the header, one below the block's contents. It is computed from the settings at
// the time of the call, so set the chain, the first MCB and the top of memory before asking; a
// later change moves the blocks but not a number already taken.
uint16_t ImageBuilder::block_segment(const std::string& label) const
{
    return static_cast<uint16_t>(psp_of(label, layout()) - 1);
}

uint16_t ImageBuilder::psp() const
{
    std::vector<Laid> laid = layout();
    for (size_t i = 0; i < chain_.size(); ++i)
        if (chain_[i].own)
            return static_cast<uint16_t>(laid[i].header + 1);
    throw std::invalid_argument("the chain has no own block (own_block)");
}

// What a plain DOS 5 machine answers, and the drivers asked for.
std::vector<CallAnswer> ImageBuilder::default_answers(const std::vector<Laid>& laid) const
{
    std::vector<CallAnswer> d;
    // The reference is good only until the next add, which may move the vector's contents; it is
    // used at once to attach a buffer. `number` is the vector for an interrupt and the function
    // for an XMS call.
    auto add = [&](CallKind kind, uint8_t number, const RegList& in, const RegList& out) -> CallAnswer& {
        d.push_back(make_answer(kind, number, in, out));
        return d.back();
    };
    const CallKind i = CallKind::interrupt;
    // The major version goes in AL and the minor in AH: 3.30 gives 1E03h, 5.0 gives 0005h.
    add(i, 0x21, {{"ax", 0x3000}},
        {{"ax", static_cast<uint16_t>(dos_minor_ << 8 | dos_major_)}, {"bx", static_cast<uint16_t>(dos_oem_ << 8)}, {"cx", 0}});
    if (dos_major_ >= 5) {
        add(i, 0x21, {{"ax", 0x3306}},
            {{"bx", static_cast<uint16_t>(dos_minor_ << 8 | dos_major_)}, {"dx", static_cast<uint16_t>(dos_location_ << 8)}});
        add(i, 0x21, {{"ax", 0x5802}}, {{"al", 0x00}, {"cf", 0}});
        // The UMB link is refused with carry and error 1. A machine with linked upper memory
        // answers AX=5803h itself, as same_question then drops this one.
        add(i, 0x21, {{"ax", 0x5803}}, {{"ax", 0x0001}, {"cf", 1}});
        int shell = find_block("COMMAND");
        // Gives the shell's PSP in DS, so it is left out when the chain has no COMMAND.
        if (shell >= 0)
            add(i, 0x2F, {{"ax", 0x5500}}, {{"ds", static_cast<uint16_t>(laid[shell].header + 1)}, {"cf", 0}});
    }
    add(i, 0x21, {{"ah", 0x52}}, {{"es", lol_.segment}, {"bx", lol_.offset}});
    if (bios_config_) {
        add(i, 0x15, {{"ah", 0xC0}}, {{"ah", 0x00}, {"es", bios_segment}, {"bx", 0xE6F5}, {"cf", 0}});
        // An amount set by the test comes first. Otherwise an XMS driver is taken to have claimed
        // all extended memory, which leaves 0, and without one the BIOS agrees with the List of
        // Lists.
        add(i, 0x15, {{"ah", 0x88}}, {{"ax", bios_ext_kb_.value_or(xms_ ? 0 : lol_ext_memory_kb_)}, {"cf", 0}});
    } else {
        add(i, 0x15, {{"ah", 0xC0}}, {{"ah", 0x86}, {"cf", 1}});
    }
    if (xms_) {
        const XmsSetup& x = *xms_;
        const CallKind k = CallKind::xms;
        add(i, 0x2F, {{"ax", 0x4300}}, {{"al", 0x80}});
        add(i, 0x2F, {{"ax", 0x4310}}, {{"es", x.entry.segment}, {"bx", x.entry.offset}});
        add(k, 0x00, {}, {{"ax", x.version}, {"bx", x.revision}, {"dx", x.hma_exists ? 1 : 0}});
        // A request for a UMB fails with the error chosen in the setup and a largest block of 0. A
        // machine that has UMBs must answer function 10h with answer_xms.
        add(k, 0x10, {}, {{"ax", 0x0000}, {"bl", x.umb_error}, {"dx", 0x0000}});
        // 08h counts in words, up to 64 MB; a 3.0 driver has 88h besides.
        add(k,
            0x08,
            {},
            {{"ax", std::min<uint32_t>(x.largest_kb, 0xFFFF)},
             {"dx", std::min<uint32_t>(x.free_kb, 0xFFFF)},
             {"bl", 0x00}});
        if (x.version >= 0x0300)
            add(k,
                0x88,
                {},
                {{"eax", x.largest_kb}, {"edx", x.free_kb}, {"ecx", x.highest_address}, {"bl", 0x00}});
        add(k, 0x09, {}, {{"ax", 0x0001}, {"dx", 0x4A10}, {"bl", 0x00}});
        add(k, 0x0E, {}, {{"ax", 0x0001}, {"bh", 0x00}, {"bl", x.free_handles}, {"dx", 0x0001}});
        add(k, 0x0A, {}, {{"ax", 0x0001}, {"bl", 0x00}});
        add(k, 0x07, {}, {{"ax", x.a20_enabled ? 1 : 0}, {"bl", 0x00}});
        // The HMA is granted only when it exists and is free. Error 91h says that it is in use,
        // 90h that there is none.
        if (x.hma_exists && x.hma_free)
            add(k, 0x01, {}, {{"ax", 0x0001}});
        else
            add(k, 0x01, {}, {{"ax", 0x0000}, {"bl", x.hma_exists ? 0x91 : 0x90}});
        add(k, 0x02, {}, {{"ax", 0x0001}});
    }
    if (ems_) {
        const EmsSetup& e = *ems_;
        add(i, 0x67, {{"ah", 0x41}}, {{"ah", 0x00}, {"bx", e.frame_segment}});
        add(i, 0x67, {{"ah", 0x46}}, {{"ah", 0x00}, {"al", e.version}});
        add(i, 0x67, {{"ah", 0x42}}, {{"ah", 0x00}, {"bx", e.free_pages}, {"dx", e.total_pages}});
        add(i, 0x67, {{"ax", 0x5202}}, {{"ah", 0x00}, {"al", 0x00}});
        add(i, 0x67, {{"ax", 0x5900}}, {{"ah", 0x00}}).buffer =
            std::vector<uint8_t>{0x00, 0x04, 0x07, 0x00, 0x3C, 0x00, 0x00, 0x00, 0x00, 0x00};
        add(i, 0x67, {{"ax", 0x5901}}, {{"ah", 0x00}, {"bx", e.free_pages}, {"dx", e.total_pages}});
        add(i, 0x67, {{"ax", 0x5402}}, {{"ah", 0x00}, {"bx", e.max_handles}});
        std::vector<uint8_t> table;
        for (const EmsHandle& h : e.handles) {
            // Two words for each handle, low byte first: handle 1 with 20 pages gives 01 00 14 00.
            for (uint16_t w : {h.handle, h.pages}) {
                table.push_back(static_cast<uint8_t>(w));
                table.push_back(static_cast<uint8_t>(w >> 8));
            }
            // Names are exactly 8 bytes: a shorter one is filled with zeros, a longer one cut. DX
            // in the question tells the handles apart.
            std::vector<uint8_t> name(8, 0);
            std::copy_n(h.name.begin(), std::min<size_t>(8, h.name.size()), name.begin());
            add(i, 0x67, {{"ax", 0x5300}, {"dx", h.handle}}, {{"ah", 0x00}}).buffer = name;
        }
        // Added after the loop, when the table holds every handle; BX is their number.
        add(i, 0x67, {{"ah", 0x4D}}, {{"ah", 0x00}, {"bx", static_cast<uint16_t>(e.handles.size())}}).buffer = table;
    }
    return d;
}

// Lays the memory from the bottom up, then the test's own bytes over it, then collects the
// answers. The layout is taken once, so that headers, PSPs, vectors and answers agree on every
// segment. The builder is not changed and can build again. Throws when a label is not found or no
// own block exists.
MachineImage ImageBuilder::build() const
{
    const std::vector<Laid> laid = layout();
    Memory m;

    // Interrupt vectors: a bare IRET in the BIOS, the shell's INT 2Eh, the EMS driver.
    m.put(bios_segment, bios_iret_offset, 0xCF);
    for (uint16_t v = 0; v < 256; ++v) {
        m.word(0, static_cast<uint16_t>(v * 4), bios_iret_offset);
        m.word(0, static_cast<uint16_t>(v * 4 + 2), bios_segment);
    }
    auto vector = [&](uint8_t v, FarAddress a) {
        m.word(0, static_cast<uint16_t>(v * 4), a.offset);
        m.word(0, static_cast<uint16_t>(v * 4 + 2), a.segment);
    };
    // INT 2Eh points into the shell's program, 100h past its PSP.
    if (find_block("COMMAND") >= 0)
        vector(0x2E, FarAddress{0x0100, psp_of("COMMAND", laid)});
    // An EMS driver is recognised by its device name at offset 0Ah of the segment that INT 67h
    // points to, so the vector and the name must use the same segment.
    if (ems_) {
        vector(0x67, FarAddress{0x0000, ems_->device_segment});
        m.text(ems_->device_segment, 0x000A, "EMMXXXX0");
    }
    for (const auto& v : vectors_)
        vector(v.first, v.second);

    // BIOS data area.
    m.word(0x0040, 0x0013, bios_memory_kb_);
    m.word(0x0040, 0x004A, columns_);
    m.word(0x0040, 0x004C, regen_bytes_);
    m.word(0x0040, 0x0063, crtc_port_);
    // The BIOS keeps the rows less one here: 24 for a screen of 25.
    m.put(0x0040, 0x0084, rows_minus_one_);

    // List of Lists: first MCB at -2, the current disk buffer at -8 (offset,
    // segment), the first disk buffer at +12h (+13h in DOS 2), extended KB at +45h.
    // From DOS 5 on +12h points to the buffer record instead, laid 80h past
    // the List of Lists: the first buffer, and at 0Ch 1 for buffers in the HMA.
    m.word(lol_.segment, static_cast<uint16_t>(lol_.offset - 2), first_mcb_);
    m.word(lol_.segment, static_cast<uint16_t>(lol_.offset - 8), 0x0000);
    m.word(lol_.segment, static_cast<uint16_t>(lol_.offset - 6), buffers_segment_);
    // Only the segment half of the buffer pointer is written, two bytes past its start: +15h in
    // DOS 2, +14h in the later versions. The offset half stays 0.
    if (dos_major_ == 2) {
        m.word(lol_.segment, static_cast<uint16_t>(lol_.offset + 0x15), buffers_segment_);
    } else if (dos_major_ >= 5) {
        const uint16_t record = static_cast<uint16_t>(lol_.offset + 0x80);
        m.word(lol_.segment, static_cast<uint16_t>(lol_.offset + 0x12), record);
        m.word(lol_.segment, static_cast<uint16_t>(lol_.offset + 0x14), lol_.segment);
        m.word(lol_.segment, static_cast<uint16_t>(record + 2), buffers_segment_);
        // A buffers segment of FFFFh stands for the HMA and sets the mark to 1; any other gives 0.
        m.put(lol_.segment, static_cast<uint16_t>(record + 0x0C), buffers_segment_ == 0xFFFF);
    } else {
        m.word(lol_.segment, static_cast<uint16_t>(lol_.offset + 0x14), buffers_segment_);
    }
    m.word(lol_.segment, static_cast<uint16_t>(lol_.offset + 0x45), lol_ext_memory_kb_);

    // The chain.
    uint16_t own_psp = 0;
    for (size_t i = 0; i < chain_.size(); ++i) {
        const Block& b = chain_[i];
        const uint16_t header = laid[i].header;
        const uint16_t psp = static_cast<uint16_t>(header + 1);
        // The last block of the chain ends it with Z. A test that lays a further header with
        // with_bytes gives the last block an M, so that a walk goes on to it.
        char signature = b.signature ? b.signature : i + 1 == chain_.size() ? 'Z' : 'M';
        uint16_t owner = b.owner;
        // A program without an owner label owns itself. A label on any block decides over the
        // number in `owner`, which counts only when neither case applies.
        if (b.kind == Block::program && b.owner_label.empty())
            owner = psp;
        else if (!b.owner_label.empty())
            owner = psp_of(b.owner_label, laid);
        m.put(header, 0x00, static_cast<uint8_t>(signature));
        m.word(header, 0x01, owner);
        m.word(header, 0x03, laid[i].paragraphs);
        m.text(header, 0x08, b.name.substr(0, 8));

        if (b.kind == Block::program) {
            uint16_t environment = 0;
            // The whole chain is searched, since the environment may lie before or after its
            // program. The first match ends the loop, and 0 says that the program has none.
            for (size_t j = 0; j < chain_.size() && !environment; ++j)
                if (chain_[j].kind == Block::environment && chain_[j].owner_label == b.label)
                    environment = static_cast<uint16_t>(laid[j].header + 1);
            // A size of 0100h at PSP 0500h gives a top of 0600h, the paragraph behind the block.
            // The own program instead gets the machine's top, even when its block was given a
            // smaller size.
            uint16_t top = b.top_of_memory ? b.top_of_memory
                           : b.own         ? top_of_memory_
                                           : static_cast<uint16_t>(psp + laid[i].paragraphs);
            m.word(psp, 0x00, 0x20CD);  // INT 20h
            m.word(psp, 0x02, top);
            // A PSP that names itself as parent is how DOS marks the first shell.
            m.word(psp, 0x16, b.parent_label.empty() ? psp : psp_of(b.parent_label, laid));
            m.word(psp, 0x2C, environment);
            m.word(psp, 0x50, 0x21CD);  // INT 21h, RETF
            m.put(psp, 0x52, 0xCB);
            // 126 characters are the most that fit: the carriage return then falls on 81h + 7Eh =
            // FFh, the PSP's last byte. The length byte does not count the carriage return.
            std::string tail = b.tail.substr(0, 126);
            m.put(psp, 0x80, static_cast<uint8_t>(tail.size()));
            m.text(psp, 0x81, tail);
            m.put(psp, static_cast<uint16_t>(0x81 + tail.size()), 0x0D);
            if (b.own)
                own_psp = psp;
        } else if (b.kind == Block::environment) {
            uint16_t at = 0;
            for (const std::string& v : b.vars) {
                m.text(psp, at, v);
                // The one more steps over the zero that ends the string, which is already in the
                // cleared memory.
                at = static_cast<uint16_t>(at + v.size() + 1);
            }
            // An empty string ends the list. The word 0001h and the program's path come directly
            // behind it.
            m.put(psp, at++, 0x00);
            if (!b.program_path.empty()) {
                m.word(psp, at, 0x0001);
                m.text(psp, static_cast<uint16_t>(at + 2), b.program_path);
            }
        }
        // Written from the block's first byte over what its kind has laid there, so data in a
        // program block replaces its PSP.
        for (size_t k = 0; k < b.data.size(); ++k)
            m.put(psp, static_cast<uint16_t>(k), b.data[k]);
    }
    if (!own_psp)
        throw std::invalid_argument("the chain has no own block (own_block)");

    for (const auto& p : pokes_)
        for (size_t k = 0; k < p.second.size(); ++k)
            m.put(p.first.segment, static_cast<uint16_t>(p.first.offset + k), p.second[k]);

    MachineImage image;
    image.name = "built image";
    image.description = description_;
    image.psp = own_psp;
    // Zeros at the end are left out of the image, which keeps the piece short; zeros between used
    // bytes stay, as the piece is one run from 0000:0000.
    size_t used = m.bytes.size();
    while (used > 0 && m.bytes[used - 1] == 0)
        --used;
    image.memory.push_back(MemoryPiece{0, 0, std::vector<uint8_t>(m.bytes.begin(), m.bytes.begin() + used), "builder"});
    image.device_info = device_info_;
    image.fail_after = fail_after_;
    image.typed_ahead = typed_ahead_;
    image.typed = typed_;
    image.cmos = cmos_;

    image.calls = answers_;
    for (const CallAnswer& d : default_answers(laid)) {
        // A default is dropped only when the test answers the same question. With INT 21h AX=5803h
        // answered by the test, the refusal above goes and the other DOS answers stay.
        bool replaced = std::any_of(answers_.begin(), answers_.end(),
                                    [&](const CallAnswer& a) { return same_question(a, d); });
        if (!replaced)
            image.calls.push_back(d);
    }
    return image;
}
