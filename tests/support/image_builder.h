// Machine images built in the test, without JSON files: a plausible DOS 5
// machine by default (IVT, BIOS data area, List of Lists, a chain of memory
// control blocks with a shell, environments and the program's own block),
// changed by a few calls such as with_chain({...}) and with_xms(...).
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include "host/image/image.h"

// Registers by name, as in an image's `in` and `out`: {{"ax", 0x3000}}.
// `out` may also name "cf" and "zf" with 0 or 1.
// The 32-bit eax, ecx and edx may stand in `out`.
using RegList = std::vector<std::pair<std::string, uint32_t>>;

// One block of a memory control block chain. Blocks are laid one after the
// other from the first MCB unless `at` places one; the last gets 'Z'.
struct Block {
    enum Kind : uint8_t { raw, program, environment };

    Kind kind = raw;
    std::string label;        // how other blocks name this one; programs: their name
    uint16_t at = 0;          // segment of the header; 0 = right after the previous block
    uint16_t paragraphs = 0;  // 03h size; 0: environments as needed, the own program up to the top
    char signature = 0;       // 00h; 0 = 'M', or 'Z' for the last block
    uint16_t owner = 0;       // 01h, when owner_label is empty
    std::string owner_label;  // 01h = the PSP of the block with this label
    std::string name;         // 08h..0Fh, up to 8 bytes, zero-padded

    // program: a PSP at the block's first paragraph
    std::string parent_label;    // PSP 16h; empty = its own parent (a shell)
    std::string tail;            // PSP 80h text, such as " /P"
    uint16_t top_of_memory = 0;  // PSP 02h; 0 = the end of the block (own program: the top)
    bool own = false;            // the program the report runs as

    // environment: NAME=value strings, then a count word and the program path
    std::vector<std::string> vars;
    std::string program_path;  // empty: no count word (a primary shell's environment)

    std::vector<uint8_t> data;  // raw bytes at the block's start, over the above

    Block& placed_at(uint16_t segment) { at = segment; return *this; }
    Block& with_signature(char s) { signature = s; return *this; }
    Block& with_name(const std::string& n) { name = n; return *this; }
    Block& with_data(std::vector<uint8_t> bytes) { data = std::move(bytes); return *this; }
    Block& with_top_of_memory(uint16_t segment) { top_of_memory = segment; return *this; }
    Block& labelled(const std::string& l) { label = l; return *this; }
};

// Owner 0008h: a DOS system block ("SD" system data, "SC" system code).
Block dos_block(uint16_t paragraphs, const std::string& name = "SC");
Block free_block(uint16_t paragraphs);
// A block owned by the program labelled `owner`, holding nothing in particular.
Block data_block(const std::string& owner, uint16_t paragraphs, const std::string& name = "");
// A program: MCB name `name`, owner = its own PSP; its environment is the
// environment block that names it as owner.
Block program_block(const std::string& name, uint16_t paragraphs, const std::string& parent = "COMMAND",
                    const std::string& tail = "");
Block env_block(const std::string& owner, std::vector<std::string> vars, const std::string& program_path = "",
                uint16_t paragraphs = 0);
// The report itself; runs up to the top of conventional memory unless sized.
Block own_block(const std::string& name = "ZEPLOD", const std::string& tail = "", uint16_t paragraphs = 0);

// The chain of the default machine: 0253 DOS system data, COMMAND and its
// environment, the program's environment and the program up to 9FFFh.
std::vector<Block> default_chain();

struct XmsSetup {
    FarAddress entry{0x0010, 0x0CE0};  // the driver's entry point
    uint16_t version = 0x0300;         // packed BCD
    uint16_t revision = 0x0312;
    bool hma_exists = true;
    bool hma_free = true;          // 01h grants the HMA (else 91h, in use)
    bool a20_enabled = false;      // 07h answer
    uint32_t free_kb = 15296;      // 88h EDX; 08h DX, at most FFFFh
    uint32_t largest_kb = 15296;   // 88h EAX; 08h AX, at most FFFFh
    uint32_t highest_address = 0x00FFFFFF;  // 88h ECX (3.0 drivers answer 88h)
    uint8_t free_handles = 31;     // 0Eh BL
    uint8_t umb_error = 0x80;      // 10h BL: 80h no UMB functions, B1h none free, B0h smaller
};

struct EmsHandle {
    uint16_t handle;
    uint16_t pages;
    std::string name;  // up to 8 bytes
};

struct EmsSetup {
    uint16_t device_segment = 0x0C50;  // INT 67h vector segment, "EMMXXXX0" at 0Ah
    uint8_t version = 0x40;            // packed BCD
    uint16_t frame_segment = 0xE000;
    uint16_t total_pages = 0x0100;
    uint16_t free_pages = 0x00F0;
    uint16_t max_handles = 255;
    std::vector<EmsHandle> handles{{0x0000, 0x0010, ""}};
};

class ImageBuilder {
public:
    ImageBuilder();

    ImageBuilder& with_description(const std::string& text);
    ImageBuilder& with_dos_version(uint8_t major, uint8_t minor);
    ImageBuilder& with_dos_oem(uint8_t oem);  // BH of AX=3000h (FDh FreeDOS)
    // DH of INT 21h AX=3306h: 08h DOS in ROM, 10h DOS in the HMA.
    ImageBuilder& with_dos_location(uint8_t flags);
    ImageBuilder& with_chain(std::vector<Block> blocks);
    ImageBuilder& with_first_mcb(uint16_t segment);
    // The own PSP's word 02h; the own block runs up to it.
    ImageBuilder& with_top_of_memory(uint16_t segment);
    // 0040:0013, the KB that INT 12h reports (default 640).
    ImageBuilder& with_bios_memory_kb(uint16_t kb);
    ImageBuilder& with_vector(uint8_t number, uint16_t segment, uint16_t offset = 0);
    // BIOS data area: 0040:004A columns, 0040:0084 rows minus one, 0040:004C regen bytes.
    ImageBuilder& with_screen(uint16_t columns, uint8_t rows_minus_one, uint16_t regen_bytes);
    ImageBuilder& with_crtc_port(uint16_t port);  // 0040:0063, 03B4h = monochrome
    ImageBuilder& with_lol(uint16_t segment, uint16_t offset);
    ImageBuilder& with_buffers_segment(uint16_t segment);  // LoL-6; FFFFh = in the HMA
    ImageBuilder& with_lol_ext_memory_kb(uint16_t kb);     // LoL+45h
    // INT 15h AH=C0h supported and AH=88h answering `available_kb`; by
    // default 15360, or 0 with an XMS driver, which takes it all.
    ImageBuilder& with_bios_ext_memory(uint16_t available_kb);
    ImageBuilder& without_bios_config();
    ImageBuilder& with_xms(const XmsSetup& xms = {});
    ImageBuilder& with_ems(const EmsSetup& ems = {});
    ImageBuilder& with_bytes(uint16_t segment, uint16_t offset, const std::vector<uint8_t>& bytes);
    ImageBuilder& with_text(uint16_t segment, uint16_t offset, const std::string& text);
    ImageBuilder& with_word(uint16_t segment, uint16_t offset, uint16_t value);
    ImageBuilder& with_device_info(uint16_t info);
    ImageBuilder& with_fail_after(uint64_t bytes);
    ImageBuilder& with_typed_ahead(const std::vector<uint8_t>& keys);
    ImageBuilder& with_keys(const std::vector<uint8_t>& keys);
    ImageBuilder& with_cmos(uint8_t reg, uint8_t value);

    // Answers taken before the machine's defaults. An answer whose question
    // (vector and `in`) is the same as a default's replaces that default.
    ImageBuilder& answer_int(uint8_t vector, const RegList& in, const RegList& out,
                             const std::vector<uint8_t>& buffer = {});
    ImageBuilder& answer_xms(uint8_t function, const RegList& in, const RegList& out);

    // Segment of the header of the block labelled `label` once laid out,
    // and of its PSP (header + 1); the own program's PSP is psp().
    uint16_t block_segment(const std::string& label) const;
    uint16_t psp() const;

    MachineImage build() const;

private:
    struct Laid {
        uint16_t header;
        uint16_t paragraphs;
    };
    std::vector<Laid> layout() const;
    int find_block(const std::string& label) const;
    uint16_t psp_of(const std::string& label, const std::vector<Laid>& laid) const;
    std::vector<CallAnswer> default_answers(const std::vector<Laid>& laid) const;

    std::string description_ = "built in a test";
    uint16_t first_mcb_ = 0x0253;
    uint16_t top_of_memory_ = 0xA000;
    uint16_t bios_memory_kb_ = 640;
    std::vector<Block> chain_;
    std::vector<std::pair<uint8_t, FarAddress>> vectors_;
    uint16_t columns_ = 80;
    uint8_t rows_minus_one_ = 24;
    uint16_t regen_bytes_ = 4096;
    uint16_t crtc_port_ = 0x03D4;
    FarAddress lol_{0x0026, 0x0116};
    uint16_t buffers_segment_ = 0x02A8;
    uint16_t lol_ext_memory_kb_ = 15360;
    std::vector<std::pair<FarAddress, std::vector<uint8_t>>> pokes_;
    uint8_t dos_major_ = 5;
    uint8_t dos_minor_ = 0;
    uint8_t dos_oem_ = 0;
    uint8_t dos_location_ = 0;
    bool bios_config_ = true;
    std::optional<uint16_t> bios_ext_kb_;
    std::optional<XmsSetup> xms_;
    std::optional<EmsSetup> ems_;
    std::vector<CallAnswer> answers_;
    uint16_t device_info_ = console_device_info;
    std::optional<uint64_t> fail_after_;
    std::vector<uint8_t> typed_ahead_;
    std::vector<uint8_t> typed_;
    std::map<uint8_t, uint8_t> cmos_;
};

// The registers of an answer, checked: an unknown name throws std::invalid_argument.
CallAnswer make_answer(CallKind kind, uint8_t number, const RegList& in, const RegList& out);
