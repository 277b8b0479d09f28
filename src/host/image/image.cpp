// Machine image loader: reads the JSON file (and the memory files it names),
// checks every key and refuses a bad image with one line before anything runs.
#include "host/image/image.h"
#include "host/image/memory_file.h"
#include "host/text/json_text.h"
#include "host/text/safe_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

using Json = nlohmann::ordered_json;

namespace {

// Pairs a register's spelling in an image with its RegName, for lookups in both directions.
struct RegEntry {
    const char* text;
    RegName reg;
};

// All pieces together: enough to lay a capture's memory and a few patches
// over it, far below what a hostile image could make the loader hold.
constexpr size_t pieces_bytes_max = 4 * size_t{memory_space_bytes};

// The rows must stand in the order of the RegName values, since reg_text indexes the table by the
// enum value instead of searching it.
constexpr RegEntry reg_table[] = {
    {"ax", RegName::ax}, {"bx", RegName::bx},   {"cx", RegName::cx},   {"dx", RegName::dx},
    {"si", RegName::si}, {"di", RegName::di},   {"bp", RegName::bp},   {"ds", RegName::ds},
    {"es", RegName::es}, {"ah", RegName::ah},   {"al", RegName::al},   {"bh", RegName::bh},
    {"bl", RegName::bl}, {"ch", RegName::ch},   {"cl", RegName::cl},   {"dh", RegName::dh},
    {"dl", RegName::dl}, {"eax", RegName::eax}, {"ecx", RegName::ecx}, {"edx", RegName::edx},
};

// The checks of one image file; every failure names the file and the key.
class Loader {
public:
    // `name` leads the error messages; `folder` is where the image's memory files are looked up.
    Loader(std::string name, std::string folder) : name_(std::move(name)), folder_(std::move(folder)) {}

    // Meant for one call per Loader: the byte total and the list of files grow as pieces are read
    // and are not reset.
    MachineImage load(const std::string& text);

private:
    // Does not return, so code after a failed check may rely on the check having held. An empty
    // `key` stands for the image as a whole; otherwise the message reads like "m.json: psp:
    // missing".
    [[noreturn]] void fail(const std::string& key, const std::string& what) const
    {
        // Names and values come from the image: shown escaped, on one line.
        throw ImageError(escape_controls(name_ + ": " + (key.empty() ? "" : key + ": ") + what));
    }

    static std::string type_of(const Json& j) { return j.type_name(); }
    // A value as a message shows it; an array or object by its type only, as
    // writing out a deeply nested one would recurse as deep as it goes.
    static std::string quoted(const Json& j) { return j.is_structured() ? type_of(j) : j.dump(); }

    // `path` is the place of `obj` in the image, empty at the top level: a piece without its
    // address is reported as "memory[0].at: missing". The reference returned points into `obj` and
    // lives no longer than it does.
    const Json& require(const Json& obj, const char* key, const std::string& path) const
    {
        auto it = obj.find(key);
        if (it == obj.end())
            fail(path.empty() ? key : path + "." + key, "missing");
        return *it;
    }

    // Hands back its argument, so a check and the use of the value fit in one expression.
    const Json& object(const Json& j, const std::string& key) const
    {
        if (!j.is_object())
            fail(key, "expected an object, got " + type_of(j));
        return j;
    }

    // Refuses a key of `obj` that is none of `known`: a misspelt key would
    // otherwise be ignored and its default used.
    void only_keys(const Json& obj, const std::string& path, std::initializer_list<const char*> known) const
    {
        // The list of known keys is put together along with the comparison, so that it is complete
        // when the message needs it.
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            std::string list;
            bool ok = false;
            for (const char* k : known) {
                ok = ok || it.key() == k;
                list += (list.empty() ? "" : " ") + std::string(k);
            }
            if (!ok)
                fail(path.empty() ? it.key() : path + "." + it.key(),
                     "unknown key (known here: " + list + ")");
        }
    }

    // A hex string of 1 to `digits` digits, no prefix, either case.
    uint32_t hex(const Json& j, const std::string& key, int digits) const
    {
        // The parenthesis is left open on purpose: the two messages below close it with different
        // endings.
        const char* kind = digits == 2   ? "a hex byte (1 or 2 hex digits"
                           : digits == 8 ? "a hex dword (1 to 8 hex digits"
                                         : "a hex word (1 to 4 hex digits";
        // A bare JSON number is refused too, as its digits would be decimal: the image must say
        // "10" for 16.
        if (!j.is_string())
            fail(key, std::string("expected ") + kind + ", as a string), got " + type_of(j));
        const std::string& s = j.get_ref<const std::string&>();
        // An overlong string may overflow `value`, but `ok` is already false then and the function
        // fails before returning it. "1F" gives 1 * 16 + 15 = 31.
        bool ok = !s.empty() && s.size() <= static_cast<size_t>(digits);
        uint32_t value = 0;
        for (char c : s) {
            int d = hex_digit(c);
            if (d < 0)
                ok = false;
            value = value * 16 + static_cast<uint32_t>(d < 0 ? 0 : d);
        }
        if (!ok)
            fail(key, quoted(j) + " is not " + kind + ", no prefix)");
        return value;
    }
    // The cast loses nothing, as two digits reach at most FFh.
    uint8_t hex_byte(const Json& j, const std::string& key) const
    {
        return static_cast<uint8_t>(hex(j, key, 2));
    }

    // Returns -1 for a character that is no hex digit; callers must test for it before using the
    // result.
    static int hex_digit(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // Byte pairs with blanks allowed between them: "03 20 2F" or "03202F".
    std::vector<uint8_t> hex_bytes(const Json& j, const std::string& key) const
    {
        if (!j.is_string())
            fail(key, "expected a string of hex byte pairs, got " + type_of(j));
        const std::string& s = j.get_ref<const std::string&>();
        std::vector<uint8_t> bytes;
        // A blank is skipped only where a pair could start, so "0 3" is refused. An odd digit at
        // the end has no partner: "032" fails at character 3. An empty string gives no bytes.
        for (size_t i = 0; i < s.size();) {
            if (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r') {
                ++i;
                continue;
            }
            int hi = hex_digit(s[i]);
            int lo = i + 1 < s.size() ? hex_digit(s[i + 1]) : -1;
            if (hi < 0 || lo < 0)
                fail(key,
                     "bad hex byte at character " + std::to_string(i + 1) +
                         " (expected pairs of hex digits, blanks allowed between them)");
            bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
            i += 2;
        }
        return bytes;
    }

    // Each element is checked under its own index, so a message can point at "keys.typed[2]".
    std::vector<uint8_t> byte_list(const Json& j, const std::string& key) const
    {
        if (!j.is_array())
            fail(key, "expected an array of hex bytes, got " + type_of(j));
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < j.size(); ++i)
            bytes.push_back(hex_byte(j[i], key + "[" + std::to_string(i) + "]"));
        return bytes;
    }

    // Negative numbers and fractions fail the unsigned test; a number is then shown by its value
    // and anything else by its type.
    uint64_t count(const Json& j, const std::string& key) const
    {
        // The parser keeps every whole number from 0 up as unsigned.
        if (!j.is_number_unsigned())
            fail(key,
                 "expected a plain non-negative whole number, got " +
                     (j.is_number() ? quoted(j) : type_of(j)));
        return j.get<uint64_t>();
    }

    // Splits at the first colon; a second one would land in the offset and be refused there as no
    // hex digit. Each half is wrapped as a JSON string so that `hex` applies its own checks, and
    // four digits at most fit the 16-bit results.
    void parse_address(const Json& j, const std::string& key, uint16_t& segment, uint16_t& offset) const
    {
        if (!j.is_string())
            fail(key, "expected \"segment:offset\" in hex, got " + type_of(j));
        const std::string& s = j.get_ref<const std::string&>();
        size_t colon = s.find(':');
        if (colon == std::string::npos)
            fail(key, quoted(j) + " is not segment:offset (such as \"0192:0080\")");
        segment = hex(Json(s.substr(0, colon)), key + " (segment)", 4);
        offset = hex(Json(s.substr(colon + 1)), key + " (offset)", 4);
    }

    std::vector<RegValue>
    registers(const Json& j, const std::string& key, bool flags_allowed, CallAnswer* answer) const;
    MemoryPiece piece(const Json& j, const std::string& key);
    CallAnswer call(const Json& j, const std::string& key) const;

    std::string name_;
    std::string folder_;
    // Bytes held by the pieces read so far, summed across the calls of `piece`.
    size_t pieces_bytes_ = 0;
    std::vector<FileId> files_;  // the memory files read
};

// Serves both sides of an answer. `flags_allowed` is set for "out", which may also give cf, zf and
// the 32-bit registers; `answer` is touched only then, so "in" can pass a null pointer. The values
// come back in the order the image gives them.
std::vector<RegValue>
Loader::registers(const Json& j, const std::string& key, bool flags_allowed, CallAnswer* answer) const
{
    object(j, key);
    std::vector<RegValue> regs;
    for (auto it = j.begin(); it != j.end(); ++it) {
        std::string k = key + "." + it.key();
        if (flags_allowed && (it.key() == "cf" || it.key() == "zf")) {
            if (!it->is_string() || (*it != "0" && *it != "1"))
                fail(k, "expected \"0\" or \"1\", got " + quoted(*it));
            // Flags go into fields of the answer and not into the register list, hence the
            // `continue`.
            bool set = *it == "1";
            (it.key() == "cf" ? answer->cf : answer->zf) = set;
            continue;
        }
        RegName reg;
        // The order of the tests matters: `reg` has no value until reg_from_text has succeeded.
        if (!reg_from_text(it.key(), reg) || (reg_is_dword(reg) && !flags_allowed))
            fail(k,
                 std::string(
                     "unknown register (ax bx cx dx si di bp ds es, the halves ah al bh bl ch cl dh dl") +
                     (flags_allowed ? ", the 32-bit eax ecx edx, and cf zf)" : ")"));
        // The register's width limits the digits: "12345" is refused for ax but taken for eax.
        regs.push_back({reg, hex(*it, k, reg_digits(reg))});
    }
    return regs;
}

// "runs past the end of the address space (...)" for `bytes` bytes at linear `start`.
std::string past_the_end(const char* bytes, size_t count, uint32_t start)
{
    // `bytes` is a lead-in placed before the count, either empty or "more than ", the latter for
    // sources that are read no further than one byte past the room. The count and the address are
    // both shown in hex.
    std::ostringstream what;
    what << std::hex << std::uppercase << "runs past the end of the address space (" << bytes << count
         << "h bytes from linear " << start << "h; the space ends at 10FFEFh)";
    return what.str();
}

// Reads one piece of memory from its single source. The address comes first because it fixes how
// many bytes the source may supply, and that bound is what limits the reading below.
MemoryPiece Loader::piece(const Json& j, const std::string& key)
{
    object(j, key);
    only_keys(j, key, {"at", "file", "hex", "data", "length"});
    MemoryPiece p;
    parse_address(require(j, "at", key), key + ".at", p.segment, p.offset);
    const uint32_t start = p.segment * 16u + p.offset;  // FFFF:FFFF is the last byte of the space
    // Bytes from `start` to the end of the space, counting `start` itself: a piece at FFFF:FFFF
    // has room for one.
    const size_t room = memory_space_bytes - start;
    std::string given;
    int sources = 0;
    // Counts the sources and builds their names for the message together, giving for example
    // "file" and "hex" in quotes.
    for (const char* source : {"file", "hex", "data"})
        if (j.contains(source)) {
            given += std::string(sources ? " and \"" : "\"") + source + "\"";
            ++sources;
        }
    if (sources != 1)
        fail(key,
             sources
                 ? "has " + std::string(sources == 2 ? "both " : "") + given + "; a piece takes one of them"
                 : "needs \"file\", \"hex\" or \"data\"");
    // Refused rather than ignored: with the other two sources the text itself says how many bytes
    // there are.
    if (j.contains("length") && !j.contains("file"))
        fail(key + ".length", "goes with \"file\" only");

    if (j.contains("hex")) {
        p.bytes = hex_bytes(j["hex"], key + ".hex");
        p.source = "hex";
        if (p.bytes.size() > room)
            fail(key, past_the_end("", p.bytes.size(), start));
    } else if (j.contains("data")) {
        const Json& d = j["data"];
        if (!d.is_string())
            fail(key + ".data", "expected a string of base64 text, got " + type_of(d));
        try {
            // The limit is one byte above the room, so that data running over can be told from
            // data that just fits by the size test below.
            p.bytes = decode_memory_data(d.get_ref<const std::string&>(), room + 1);
        } catch (const FileError& e) {
            fail(key + ".data", e.what());
        }
        p.source = "data";
        if (p.bytes.size() > room)
            fail(key + ".data", past_the_end("more than ", room, start));
    } else {
        const Json& f = j["file"];
        if (!f.is_string() || f.get_ref<const std::string&>().empty())
            fail(key + ".file", "expected a file name, got " + quoted(f));
        const std::string& file = f.get_ref<const std::string&>();
        // A piece may take only the start of its file; then the file must hold that much.
        bool has_length = j.contains("length");
        // The 0 for an absent length is a filler; later uses of `length` ask has_length first.
        uint64_t length = has_length ? count(j["length"], key + ".length") : 0;
        // Tested before the file is opened, so a length that cannot fit costs no reading.
        if (has_length && length > room)
            fail(key + ".length", past_the_end("", length, start));
        // Never more than the piece can take: one byte more shows a file too long.
        try {
            FileId id;
            const int fd = open_inside(folder_, file, &id);
            // Noted as soon as the file is open, so the finished image can list the files it was
            // built from.
            files_.push_back(id);
            p.bytes = read_memory_fd(fd, has_length ? length : room + 1);
        } catch (const FileError& e) {
            fail(key + ".file", "cannot read \"" + file + "\": " + e.what());
        }
        // A short file is an error and is not padded: the bytes missing would otherwise show
        // whatever lies beneath the piece.
        if (has_length && p.bytes.size() < length)
            fail(key + ".file",
                 "\"" + file + "\" holds " + std::to_string(p.bytes.size()) + " bytes, fewer than the " +
                     std::to_string(length) + " of length");
        // A memory file names itself: a capture's file of the wrong size shows here.
        if (p.bytes.size() > room)
            fail(key + ".file", "\"" + file + "\" " + past_the_end("more than ", room, start));
        // The file's name as the image writes it, where the other sources leave the fixed words
        // "hex" and "data".
        p.source = file;
    }
    // Each piece holds at most the space; together they hold at most a few
    // times it, however often an image names the same file.
    pieces_bytes_ += p.bytes.size();
    // Tested after the piece has been read, so the total can pass the limit by at most one piece
    // before loading stops.
    if (pieces_bytes_ > pieces_bytes_max)
        fail(key,
             "the pieces hold more than " + std::to_string(pieces_bytes_max) +
                 " bytes in all (four times the address space)");
    return p;
}

// Reads one prepared answer: which call it is for, the registers under "in", and the registers,
// flags and buffer bytes under "out" and "buffer". Those three parts may be left out.
CallAnswer Loader::call(const Json& j, const std::string& key) const
{
    object(j, key);
    only_keys(j, key, {"int", "xms", "in", "out", "buffer"});
    CallAnswer a;
    bool has_int = j.contains("int");
    bool has_xms = j.contains("xms");
    // Equal means both or neither, and has_int alone then tells which of the two messages fits.
    if (has_int == has_xms)
        fail(key, has_int ? "has both \"int\" and \"xms\"" : "needs \"int\" or \"xms\"");
    a.kind = has_int ? CallKind::interrupt : CallKind::xms;
    a.number = hex_byte(has_int ? j["int"] : j["xms"], key + (has_int ? ".int" : ".xms"));
    if (j.contains("in"))
        a.in = registers(j["in"], key + ".in", false, nullptr);
    // The answer itself is passed along because cf and zf are stored in it directly.
    if (j.contains("out"))
        a.out = registers(j["out"], key + ".out", true, &a);
    if (j.contains("buffer"))
        a.buffer = hex_bytes(j["buffer"], key + ".buffer");
    return a;
}

// Checks the top level, then hands each part to the method for its shape. The first failure
// throws, so a caller gets either a complete image or none. Optional parts that are absent leave
// the defaults of MachineImage in place.
MachineImage Loader::load(const std::string& text)
{
    // An image nests four levels deep; the limit keeps a hostile one from
    // taking the stack, as copies and messages of values recurse.
    constexpr size_t nesting_max = 64;
    Json root;
    try {
        root = parse_json_text(text, nesting_max);
    } catch (const JsonTextError& e) {
        // A parse error without a path concerns the text as a whole, and is introduced as such;
        // one with a path is reported under that key.
        fail(e.path, e.path.empty() ? std::string("not a JSON file: ") + e.what() : e.what());
    }
    if (!root.is_object())
        fail("", "expected a JSON object, got " + type_of(root));
    // Comes before the required keys are fetched, so a misspelt "psp" is reported as unknown and
    // not as missing.
    only_keys(root,
              "",
              {"zeplod_machine", "description", "psp", "fill", "memory", "stdout", "keys", "cmos", "calls"});

    const Json& version = require(root, "zeplod_machine", "");
    // The type is tested first, as the value may be fetched only from a number. The string "1" and
    // the fraction 1.0 are both refused.
    if (!version.is_number_integer() || version.get<int64_t>() != 1)
        fail("zeplod_machine",
             "format version " + quoted(version) + " is not supported (this zeplod reads version 1)");

    MachineImage image;
    image.name = name_;
    if (root.contains("description")) {
        if (!root["description"].is_string())
            fail("description", "expected a string, got " + type_of(root["description"]));
        image.description = root["description"].get<std::string>();
    }
    image.psp = hex(require(root, "psp", ""), "psp", 4);
    if (root.contains("fill"))
        image.fill = hex_byte(root["fill"], "fill");

    const Json& memory = require(root, "memory", "");
    if (!memory.is_array())
        fail("memory", "expected an array of pieces, got " + type_of(memory));
    // The order of the array is kept and has meaning: where pieces overlap, the later one wins.
    for (size_t i = 0; i < memory.size(); ++i)
        image.memory.push_back(piece(memory[i], "memory[" + std::to_string(i) + "]"));

    if (root.contains("stdout")) {
        const Json& out = object(root["stdout"], "stdout");
        only_keys(out, "stdout", {"device_info", "fail_after"});
        if (out.contains("device_info"))
            image.device_info = hex(out["device_info"], "stdout.device_info", 4);
        if (out.contains("fail_after"))
            image.fail_after = count(out["fail_after"], "stdout.fail_after");
    }
    if (root.contains("keys")) {
        const Json& keys = object(root["keys"], "keys");
        only_keys(keys, "keys", {"typed_ahead", "typed"});
        if (keys.contains("typed_ahead"))
            image.typed_ahead = byte_list(keys["typed_ahead"], "keys.typed_ahead");
        if (keys.contains("typed"))
            image.typed = byte_list(keys["typed"], "keys.typed");
    }
    if (root.contains("cmos")) {
        const Json& cmos = object(root["cmos"], "cmos");
        for (auto it = cmos.begin(); it != cmos.end(); ++it) {
            // The register number is a JSON key and so a plain string; wrapping it lets hex_byte
            // check it like a value. "A" and "0A" name the same register, and the later one
            // stands.
            uint8_t reg = hex_byte(Json(it.key()), "cmos." + it.key() + " (register number)");
            image.cmos[reg] = hex_byte(*it, "cmos." + it.key());
        }
    }
    if (root.contains("calls")) {
        const Json& calls = root["calls"];
        if (!calls.is_array())
            fail("calls", "expected an array of answers, got " + type_of(calls));
        // Answers are appended in the order of the image, and an error names its place, such as
        // "calls[2].int".
        for (size_t i = 0; i < calls.size(); ++i)
            image.calls.push_back(call(calls[i], "calls[" + std::to_string(i) + "]"));
    }
    // These are the memory files alone; the image's own file is added by load_image_file, which is
    // where it is opened.
    image.files = files_;
    return image;
}

}  // namespace

// `reg` must be one of the RegName values, as it is used as an index without a check.
const char* reg_text(RegName reg)
{
    return reg_table[static_cast<int>(reg)].text;
}

// Matches the lower-case spellings of the table exactly. `reg` is left untouched when the result
// is false, so a caller must not use it then.
bool reg_from_text(const std::string& text, RegName& reg)
{
    for (const RegEntry& e : reg_table)
        if (text == e.text) {
            reg = e.reg;
            return true;
        }
    return false;
}

// Relies on the enum keeping the eight byte halves together, from ah to dl.
bool reg_is_byte(RegName reg)
{
    return reg >= RegName::ah && reg <= RegName::dl;
}

// Relies on the 32-bit registers standing last in the enum: a register added after them would
// count as one of them.
bool reg_is_dword(RegName reg)
{
    return reg >= RegName::eax;
}

// Two hex digits to a byte: 2 for the halves, 8 for the 32-bit registers and 4 for the rest. The
// loader uses it as the most digits a value may have.
int reg_digits(RegName reg)
{
    return reg_is_byte(reg) ? 2 : reg_is_dword(reg) ? 8 : 4;
}

// Returns the register widened to 32 bits with zeros above its own width.
uint32_t reg_get(const Regs& r, RegName reg)
{
    switch (reg) {
    case RegName::ax:
        return r.ax;
    case RegName::bx:
        return r.bx;
    case RegName::cx:
        return r.cx;
    case RegName::dx:
        return r.dx;
    case RegName::si:
        return r.si;
    case RegName::di:
        return r.di;
    case RegName::bp:
        return r.bp;
    case RegName::ds:
        return r.ds;
    case RegName::es:
        return r.es;
    case RegName::ah:
        return r.ah;
    case RegName::al:
        return r.al;
    case RegName::bh:
        return r.bh;
    case RegName::bl:
        return r.bl;
    case RegName::ch:
        return r.ch;
    case RegName::cl:
        return r.cl;
    case RegName::dh:
        return r.dh;
    case RegName::dl:
        return r.dl;
    case RegName::eax:
        // A 32-bit register is kept as two words: ax_high 0012h and ax 3456h give 00123456h. The
        // widening comes before the shift so that the high word is not shifted as a signed int.
        return uint32_t{r.ax_high} << 16 | r.ax;
    case RegName::ecx:
        return uint32_t{r.cx_high} << 16 | r.cx;
    case RegName::edx:
        return uint32_t{r.dx_high} << 16 | r.dx;
    }
    // Reached only by a value that is no RegName.
    return 0;
}

// The counterpart of reg_get. Bits of `value` above the register's width are dropped without a
// message, so a caller that cares must check the range first, as the loader does through
// reg_digits.
void reg_set(Regs& r, RegName reg, uint32_t value)
{
    uint8_t byte = static_cast<uint8_t>(value);
    uint16_t word = static_cast<uint16_t>(value);
    uint16_t high = static_cast<uint16_t>(value >> 16);
    switch (reg) {
    case RegName::ax:
        r.ax = word;
        break;
    case RegName::bx:
        r.bx = word;
        break;
    case RegName::cx:
        r.cx = word;
        break;
    case RegName::dx:
        r.dx = word;
        break;
    case RegName::si:
        r.si = word;
        break;
    case RegName::di:
        r.di = word;
        break;
    case RegName::bp:
        r.bp = word;
        break;
    case RegName::ds:
        r.ds = word;
        break;
    case RegName::es:
        r.es = word;
        break;
    // Sets both words, whereas the case for ax leaves ax_high as it was: 00123456h puts 3456h in
    // ax and 0012h in ax_high.
    case RegName::eax:
        r.ax = word;
        r.ax_high = high;
        break;
    case RegName::ecx:
        r.cx = word;
        r.cx_high = high;
        break;
    case RegName::edx:
        r.dx = word;
        r.dx_high = high;
        break;
    case RegName::ah:
        r.ah = byte;
        break;
    case RegName::al:
        r.al = byte;
        break;
    case RegName::bh:
        r.bh = byte;
        break;
    case RegName::bl:
        r.bl = byte;
        break;
    case RegName::ch:
        r.ch = byte;
        break;
    case RegName::cl:
        r.cl = byte;
        break;
    case RegName::dh:
        r.dh = byte;
        break;
    case RegName::dl:
        r.dl = byte;
        break;
    }
}

// A bare name such as "m.json" has no parent path, so "." stands in for it; "a/m.json" gives "a".
std::string folder_of(const std::string& path)
{
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    return folder.empty() ? "." : folder.string();
}

// Splits the path so that open_inside gets the folder and a plain file name. It asks for one byte
// more than the address space, which lets a caller notice a file that is too long; the size is not
// judged here.
std::vector<uint8_t> read_memory_file(const std::string& path)
{
    try {
        return read_memory_fd(open_inside(folder_of(path), std::filesystem::path(path).filename().string()),
                              memory_space_bytes + 1);
    } catch (const FileError& e) {
        // FileError is turned into the general runtime_error with the same message.
        throw std::runtime_error(e.what());
    }
}

// A fresh Loader for each image, so the byte total and the file list start empty.
MachineImage load_image_text(const std::string& json_text, const std::string& name, const std::string& folder)
{
    return Loader(name, folder).load(json_text);
}

MachineImage load_image_file(const std::string& path)
{
    std::string text;
    FileId id;
    try {
        text = read_text_file(path, image_text_bytes_max, &id);
    } catch (const FileError& e) {
        // No Loader exists yet at this point, so the message is escaped here in the same way as in
        // `fail`.
        throw ImageError(escape_controls(path + ": cannot read: " + e.what()));
    }
    // Memory files are looked for relative to the image's own folder, not the current directory.
    MachineImage image = load_image_text(text, path, folder_of(path));
    // The image's own file comes last, after the memory files it named.
    image.files.push_back(id);
    return image;
}

// Lays the image out as one block covering the whole address space: the fill byte first, then the
// pieces in order, later ones over earlier ones. image_byte in the program loader must agree with
// this order.
std::vector<uint8_t> flatten_memory(const MachineImage& image)
{
    std::vector<uint8_t> memory(memory_space_bytes, image.fill);
    for (const MemoryPiece& p : image.memory) {
        // A real-mode linear address without a wrap at the first megabyte: 0192:0080 is 1920h +
        // 80h = 19A0h, and FFFF:0010 is 100000h.
        uint32_t start = p.segment * 16u + p.offset;
        // The loader has already refused such pieces, but an image can also be filled in by code,
        // and the copy below would write past the vector.
        if (start + p.bytes.size() > memory_space_bytes)
            throw ImageError(image.name + ": memory: a piece runs past the end of the address space");
        std::copy(p.bytes.begin(), p.bytes.end(), memory.begin() + start);
    }
    return memory;
}
