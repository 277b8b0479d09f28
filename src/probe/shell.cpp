// The command shell, the DOS flavour and the program's own name. Reads the
// program's own PSP, MCB and environment block, and asks INT 2Fh.
#include "probe/shell.h"
#include "core/records.h"
#include "layout/mcb.h"
#include "layout/psp.h"
#include "platform/call_int.h"
#include "platform/machine.h"

// The program's own environment block. Every read stays below `size`, the
// block's size from its memory control block, whatever the bytes hold.
struct EnvBlock {
    uint16_t segment;
    uint16_t size;       // bytes
    uint16_t list_end;   // just past the double zero, or size without one
    uint16_t path;       // program's full path (DOS 3+), or size without one
};
static EnvBlock env;

// Fills env anew: each probe step that reads the block looks it up again.
static void find_env_block()
{
    EnvBlock& e = env;
    e.segment = machine_word(SystemFacts.own_psp, psp_environment_offset);
    const uint16_t paragraphs = mcb_size(e.segment - 1);
    // A segment holds 64 KB less one byte of offsets; a larger size is cut.
    e.size = paragraphs >= 0x1000 ? 0xFFFF : static_cast<uint16_t>(paragraphs << 4);
    e.list_end = e.path = e.size;
    uint8_t previous = 1;   // the first byte counts as preceded by a non-zero one
    for (uint16_t p = 0; p < e.size; ++p) {
        const uint8_t b = machine_byte(e.segment, p);
        if (b == 0 && previous == 0) {
            e.list_end = p + 1;
            // DOS 3 and later follow the list with a count word and the path.
            if (e.size - e.list_end > 2)
                e.path = e.list_end + 2;
            break;
        }
        previous = b;
    }
}

// True when the n characters at `text` are those of s.
static bool same_chars(const char* text, const char* s, uint8_t n)
{
    for (uint8_t i = 0; i < n; ++i)
        if (text[i] != s[i])
            return false;
    return true;
}

// True when t is s. An environment value holds no NUL, so s's own NUL ends
// a match.
static bool text_is(const ShortText<79>& t, const char* s)
{
    const char* c = t.text;
    for (uint8_t n = t.length; n != 0; --n)
        if (*c++ != *s++)
            return false;
    return *s == 0;
}

static bool text_contains(const ShortText<79>& t, const char* s, uint8_t n)
{
    for (uint8_t at = 0; at + n <= t.length; ++at)
        if (same_chars(t.text + at, s, n))
            return true;
    return false;
}

// Entries longer than 79 characters are read to their end but only their
// first 79 characters are compared, so a long value comes back cut; the
// name must be followed by "=", so NAMEX= never answers for NAME. The first
// match wins.
void env_value(const char* name, ShortText<79>& value)
{
    find_env_block();
    const EnvBlock& e = env;
    uint16_t p = 0;
    while (p < e.list_end) {
        value.clear();
        while (p < e.list_end) {
            const uint8_t b = machine_byte(e.segment, p++);
            if (b == 0)
                break;
            value.append(static_cast<char>(b));
        }
        uint8_t n = 0;
        while (name[n] != 0 && n < value.length && value.text[n] == name[n])
            ++n;
        if (name[n] == 0 && n < value.length && value.text[n] == '=') {
            ++n;
            value.length = static_cast<uint8_t>(value.length - n);
            for (uint8_t i = 0; i < value.length; ++i)
                value.text[i] = value.text[n + i];
            return;
        }
    }
    value.clear();
}

void shell4_query()
{
    SystemFacts.shell4_present = 0;
    SystemFacts.shell4_version = 0;
    SystemFacts.shell4_psp = 0;
    const Regs& r = call_int(0x2F, 0xD44D);
    if (r.ax != 0x44DD)
        return;
    SystemFacts.shell4_present = 1;
    SystemFacts.shell4_version = r.bx;   // BL major, BH minor
    SystemFacts.shell4_psp = r.cx;
}

// True when `name` occurs in the program's full path, which ends at its zero
// byte or at the end of the environment block.
static bool path_contains(const ShortText<79>& name)
{
    find_env_block();
    const EnvBlock& e = env;
    for (uint16_t p = e.path; p < e.size && machine_byte(e.segment, p) != 0; ++p) {
        uint8_t i = 0;
        while (i < name.length && p + i < e.size
               && machine_byte(e.segment, p + i) == static_cast<uint8_t>(name.text[i]))
            ++i;
        if (i == name.length)
            return true;
    }
    return false;
}

// DOS 4 and later write the program's name into its MCB. Finding "\NAME.EXE"
// in the full path shows that this DOS does so, whatever its version says.
// An empty or blank name field gives "\.EXE", which no ordinary path holds.
void probe_own_name()
{
    // At most 13 characters: no bound to check.
    ShortText<79>& name = SystemFacts.own_name;
    uint8_t n = 0;
    name.text[n++] = '\\';
    const uint16_t mcb = SystemFacts.own_psp - 1;
    for (uint8_t i = 0; i < mcb_name_length; ++i) {
        const uint8_t b = mcb_name_byte(mcb, i);
        if (b == 0)
            break;
        if (b != ' ')
            name.text[n++] = static_cast<char>(b);
    }
    for (const char* s = ".EXE"; *s != 0; ++s)
        name.text[n++] = *s;
    name.length = n;
    // Below DOS 3 the environment carries no path.
    if (SystemFacts.dos_major >= 3 && path_contains(name))
        SystemFacts.mcb_names_valid = 1;
}

// A 4DOS-type shell answers D44Dh with its PSP; NDOS is the same shell under
// another name, told apart only by COMSPEC.
void probe_shell()
{
    shell4_query();
    if (!SystemFacts.shell4_present)
        return;
    SystemFacts.shell_segment = SystemFacts.shell4_psp;
    SystemFacts.shell_tag = "[4DOS]";
    ShortText<79>& comspec = SystemFacts.comspec;
    env_value("COMSPEC", comspec);
    for (uint8_t i = 0; i < comspec.length; ++i)
        if (comspec.text[i] >= 'a' && comspec.text[i] <= 'z')
            comspec.text[i] = static_cast<char>(comspec.text[i] - 'a' + 'A');
    if (text_contains(comspec, "NDOS", 4))
        SystemFacts.shell_tag = "[NDOS]   ";
}

// DR-DOS and NW-DOS set OS to DRDOS or NWDOS and VER to their own version
// text, which replaces the one DOS reports; without VER the kernel's answer
// to AX=3000h stands. A
// kernel of the family answers INT 21h AX=4452h with carry clear and its
// version code in AX, and OpenDOS sets OS to OPENDOS. A handler that does
// not know the call and leaves AX is no answer.
void probe_dos_flavour()
{
    ShortText<79> os;
    env_value("OS", os);
    const Regs& r = call_int(0x21, 0x4452);
    if (text_is(os, "NWDOS")) {
        SystemFacts.dos_name = "NW-DOS";
        SystemFacts.dos_tag = "[NW-DOS] ";
    } else if (text_is(os, "DRDOS") || text_is(os, "OPENDOS") || (!carry(r) && r.ax != 0x4452)) {
        SystemFacts.dos_name = "DR-DOS";
        SystemFacts.dos_tag = "[DR-DOS] ";
    } else {
        SystemFacts.dr_dos = 0;
        return;
    }
    SystemFacts.dr_dos = 1;
    ShortText<79> ver;
    env_value("VER", ver);
    if (ver.length == 0)
        return;  // the kernel's own version (Enhanced DR-DOS sets no VER)
    SystemFacts.dos_version_text.clear();
    SystemFacts.dos_version_text.append(ver);
}

// FreeDOS points INT 2Eh into its kernel, not into FreeCOM, and does not
// answer AX=5500h: when the INT 2Eh segment is no program's PSP (no INT 20h
// at its start) and nothing else named the shell, the shell is the first
// program of the conventional chain that is its own parent, its block
// beginning with a PSP (INT 20h): a block that only says it owns itself is
// no program, and the rows would call it a Device. The walk stops
// at the chain's end, at the top of memory or where a size would wrap.
void probe_own_parent_shell()
{
    if (SystemFacts.shell_segment != SystemFacts.int2e_segment ||
        machine_word(SystemFacts.int2e_segment, psp_int20_offset) == psp_code_int20)
        return;
    for (uint16_t mcb = SystemFacts.first_mcb; mcb < SystemFacts.top_of_cnv;) {
        const uint16_t psp = uint16_t(mcb + 1);
        if (mcb_owner(mcb) == psp && machine_word(psp, psp_parent_offset) == psp &&
            machine_word(psp, psp_int20_offset) == psp_code_int20) {
            SystemFacts.shell_segment = SystemFacts.int2e_segment = psp;
            return;
        }
        const uint16_t next = uint16_t(psp + mcb_size(mcb));
        if (mcb_signature(mcb) != mcb_signature_middle || next <= mcb)
            return;
        mcb = next;
    }
}

// INT 2Fh AX=5500h gives the resident command processor's segment in DS. A
// multiplex handler that does not know the function (DOSBox's) returns with
// every register and the clear carry as they were, so a DS still equal to
// the program's own data segment is no answer.
void probe_command_processor()
{
    if (SystemFacts.dr_dos || SystemFacts.shell4_present || SystemFacts.dos_major < 5)
        return;
    const Regs& r = call_int(0x2F, 0x5500);
    if (!carry(r) && r.ds != machine_data_segment())
        SystemFacts.shell_segment = r.ds;
}
