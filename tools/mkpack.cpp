// Host tool: packs ZEPLOD.EXE. Compresses the load module of an EXE made by
// tools/mkexe (tiny model: CS = SS = PSP, IP = 0100h, no relocations) with an
// LZ77 coder and wraps it with the unpacker of src/dos/pack into a
// new EXE that asks DOS for the same memory as the unpacked program.
//
// Usage: mkpack STUB.BIN IN.EXE OUT.EXE   pack IN.EXE
//        mkpack --self-test               round trips of the coder
//
// The stream format is described in unpack_stub.S. The coder chooses its
// literal runs and matches by an optimal parse over the unpacker's time and
// the stream's bits (see bit_cost); x86 code
// compiled for 16-bit mode repeats its prefixes and call sequences a lot, so
// most of the gain comes from short, near matches.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t load_offset = 0x100;        // the image lands at PSP:0100h
constexpr uint32_t mz_header_bytes = 32;
constexpr uint16_t psp_relative_segment = 0xFFF0;
constexpr uint32_t stub_stack_bytes = 512;     // the unpacker's calls, and interrupt handlers that use the stack they find
constexpr uint32_t end_high = 256;             // the offset high part that ends the stream
constexpr uint32_t max_offset = 0xFF00;        // (end_high - 1) * 256: the highest codable
constexpr size_t arrivals_kept = 8;            // parse states kept per position
constexpr size_t chain_steps = 4096;           // earlier positions tried per position
// The parse's cost, in halves of an unpacker instruction: the instructions
// the tokens take, which make the unpacker's time, and bit_cost for each
// bit of the stream, which makes the file. The instructions: 3 for each bit
// of a gamma code (two bit reads and the ADC or the jump), 3 for a flag bit
// and its jump, 1 for each byte copied (an iteration of REP MOVSB), and
// each token's own set-up. Measured on ZEPLOD.EXE (18,558 bytes unpacked),
// packed size and unpacking time at 3000 DOSBox cycles (the unpacker's
// instructions counted) for a bit weighing 5 instructions: 11,360 bytes,
// 43.9 ms; 4.5: 11,424 bytes, 43.1 ms; 4.25: 11,492 bytes, 42.1 ms; 4:
// 11,556 bytes, 41.3 ms. On 18,174 bytes: bits only (1,024) 10,732 bytes,
// 49.8 ms; 3: 11,763 bytes, 35.0 ms. 4.5 keeps the program within 11,500
// bytes with every feature of 2 January 2027.
constexpr uint64_t time_unit = 2;
constexpr uint64_t bit_cost = 9;
constexpr uint64_t gamma_bit_time = 3 * time_unit;
constexpr uint64_t flag_time = 3 * time_unit;
constexpr uint64_t byte_time = 1 * time_unit;
constexpr uint64_t long_literals_time = 3 * time_unit;  // a run of more than one: MOV CX, REP, JMP
constexpr uint64_t repeat_time = 5 * time_unit;         // MOV CX, the copy's four
constexpr uint64_t fresh_time = 9 * time_unit;          // MOV AH to XCHG, MOV CX, INC, the copy's four
constexpr uint64_t far_fresh_time = 5 * time_unit;      // an offset past 256: MOV CX, NEG to MOV, JMP



// Offsets of the unpacker's parameter words (see unpack_stub.S).
constexpr size_t stub_module_words = 0x02;
constexpr size_t stub_move_end = 0x04;
constexpr size_t stub_decoder = 0x06;
constexpr size_t stub_data = 0x08;
constexpr size_t stub_program_sp = 0x0A;
constexpr size_t stub_decoder_start = 0x0C;
constexpr size_t stub_magic = 0x0E;

uint32_t gamma_bits(uint32_t n)
{
    uint32_t bits = 1;
    while (n > 1) {
        bits += 2;
        n >>= 1;
    }
    return bits;
}

uint32_t high_part(uint32_t offset) { return ((offset - 1) >> 8) + 1; }

uint64_t gamma_cost(uint32_t n) { return (bit_cost + gamma_bit_time) * gamma_bits(n); }

// ---- the stream ----------------------------------------------------------

// Flag bits go into flag words (low byte first) opened in the stream when a
// bit is needed and the last flag word is full, which is when the unpacker
// reads the next one.
class StreamWriter {
public:
    void bit(bool b)
    {
        if (bits_left_ == 0) {
            flag_at_ = out_.size();
            out_.push_back(0);
            out_.push_back(0);
            bits_left_ = 16;
        }
        --bits_left_;
        if (b)
            out_[flag_at_ + (bits_left_ >> 3)] =
                static_cast<uint8_t>(out_[flag_at_ + (bits_left_ >> 3)] | 1u << (bits_left_ & 7));
    }
    void gamma(uint32_t n)
    {
        int top = 31;
        while (!(n >> top & 1))
            --top;
        for (int i = top - 1; i >= 0; --i) {
            bit(false);
            bit(n >> i & 1);
        }
        bit(true);
    }
    void byte(uint8_t b) { out_.push_back(b); }
    Bytes take() { return std::move(out_); }

private:
    Bytes out_;
    size_t flag_at_ = 0;
    int bits_left_ = 0;
};

enum class Kind : uint8_t { literals, repeat, fresh };

struct Token {
    Kind kind;
    uint32_t length;
    uint32_t offset;  // fresh matches
};

Bytes encode(const Bytes& data, const std::vector<Token>& tokens)
{
    StreamWriter w;
    size_t at = 0;
    for (size_t k = 0; k < tokens.size(); ++k) {
        const Token& t = tokens[k];
        // The first token is a literal run with no bit before it. After
        // literals: 0 repeat, 1 fresh. After a match: 0 literals, 1 fresh.
        if (k != 0)
            w.bit(t.kind == Kind::fresh);
        switch (t.kind) {
        case Kind::literals:
            w.gamma(t.length);
            for (uint32_t i = 0; i < t.length; ++i)
                w.byte(data[at + i]);
            break;
        case Kind::repeat:
            w.gamma(t.length);
            break;
        case Kind::fresh:
            w.gamma(high_part(t.offset));
            w.byte(static_cast<uint8_t>(~(t.offset - 1) & 0xFF));  // complemented
            w.gamma(t.length - 1);
            break;
        }
        at += t.length;
    }
    w.bit(true);
    w.gamma(end_high);
    return w.take();
}

// ---- the reference decoder ---------------------------------------------

// Decodes as the unpacker does, reading in the same order. `margin` gets the
// largest (output index - input bytes read) over all bytes written plus one:
// the output must start at least that far below the packed data.
bool decode(const Bytes& in, Bytes& out, int64_t& margin)
{
    size_t pos = 0;
    uint16_t flags = 0x8000;
    bool bad = false;
    margin = INT64_MIN;
    auto next_byte = [&]() -> uint8_t {
        if (pos >= in.size()) {
            bad = true;
            return 0;
        }
        return in[pos++];
    };
    auto bit = [&]() -> bool {
        bool carry = flags & 0x8000;
        flags = static_cast<uint16_t>(flags << 1);
        if (flags == 0) {
            const uint8_t low = next_byte();
            const uint16_t w = static_cast<uint16_t>(low | next_byte() << 8);
            carry = w & 0x8000;
            flags = static_cast<uint16_t>(w << 1 | 1);
        }
        return carry;
    };
    auto gamma = [&]() -> uint32_t {
        uint32_t n = 1;
        while (!bit() && !bad && n < 0x10000)
            n = n * 2 + bit();
        return n;
    };
    auto put = [&](uint8_t b) {
        margin = std::max<int64_t>(margin, static_cast<int64_t>(out.size()) - static_cast<int64_t>(pos) + 1);
        out.push_back(b);
    };
    // The unpacker's three places: after `literals`, `copy` and `new_offset`.
    enum class Step { literals, copy, new_offset } step = Step::literals;
    uint32_t offset = 1;
    uint32_t n = 0;
    while (!bad) {
        switch (step) {
        case Step::literals:
            n = gamma();
            for (uint32_t i = 0; i < n && !bad; ++i)
                put(next_byte());
            if (bit()) {
                step = Step::new_offset;
            } else {
                n = gamma();
                step = Step::copy;
            }
            break;
        case Step::copy:
            if (offset > out.size())
                return false;
            for (uint32_t i = 0; i < n; ++i)
                put(out[out.size() - offset]);
            step = bit() ? Step::new_offset : Step::literals;
            break;
        case Step::new_offset: {
            const uint32_t high = gamma();
            if (high >= end_high)
                return !bad && high == end_high && pos == in.size();
            offset = ((high - 1) << 8 | (0xFF ^ next_byte())) + 1;
            n = gamma() + 1;
            step = Step::copy;
            break;
        }
        }
    }
    return false;
}

// ---- the parse -----------------------------------------------------------

enum class State : uint8_t { start, after_literals, after_match };

struct Arrival {
    uint64_t cost;
    uint32_t offset;      // last match offset
    uint32_t run;         // literals in the run that ends here (after_literals)
    State state;
    uint32_t from;        // position the last token began at
    uint32_t from_index;  // arrival there
    Token token;
};

class Parser {
public:
    explicit Parser(const Bytes& data) : data_(data), arrivals_(data.size() + 1) {}

    std::vector<Token> run()
    {
        const uint32_t n = static_cast<uint32_t>(data_.size());
        build_chains();
        arrivals_[0].push_back(Arrival{0, 1, 0, State::start, 0, 0, Token{Kind::literals, 0, 0}});
        std::vector<std::pair<uint32_t, uint32_t>> frontier;  // (length, offset)
        for (uint32_t i = 0; i < n; ++i) {
            auto& here = arrivals_[i];
            if (here.empty())
                continue;
            for (uint32_t k = 0; k < here.size(); ++k) {
                const Arrival a = here[k];
                literal_step(i, k, a);
                if (a.state == State::after_literals)
                    repeat_steps(i, k, a);
            }
            // A fresh match costs the same after literals and after a match.
            int best = -1;
            for (uint32_t k = 0; k < here.size(); ++k)
                if (here[k].state != State::start && (best < 0 || here[k].cost < here[best].cost))
                    best = static_cast<int>(k);
            if (best >= 0) {
                find_matches(i, frontier);
                fresh_steps(i, static_cast<uint32_t>(best), frontier);
            }
        }
        const auto& end = arrivals_[n];
        size_t best = 0;
        for (size_t k = 1; k < end.size(); ++k)
            if (end[k].cost < end[best].cost)
                best = k;
        std::vector<Token> tokens;
        uint32_t at = n;
        uint32_t index = static_cast<uint32_t>(best);
        while (at != 0) {
            const Arrival& a = arrivals_[at][index];
            tokens.push_back(a.token);
            at = a.from;
            index = a.from_index;
        }
        std::reverse(tokens.begin(), tokens.end());
        // Literal runs grew one byte at a time: join each run into one token.
        std::vector<Token> joined;
        for (const Token& t : tokens) {
            if (t.kind == Kind::literals && !joined.empty() && joined.back().kind == Kind::literals)
                joined.back().length += t.length;
            else
                joined.push_back(t);
        }
        return joined;
    }

private:
    void offer(uint32_t at, const Arrival& a)
    {
        auto& list = arrivals_[at];
        for (Arrival& b : list) {
            if (b.offset == a.offset && b.state == a.state) {
                if (a.cost < b.cost)
                    b = a;
                return;
            }
        }
        if (list.size() < arrivals_kept) {
            list.push_back(a);
            return;
        }
        auto worst = std::max_element(list.begin(), list.end(),
                                      [](const Arrival& x, const Arrival& y) { return x.cost < y.cost; });
        if (a.cost < worst->cost)
            *worst = a;
    }

    // One more literal: opens a run, or lengthens the run that ends here.
    void literal_step(uint32_t i, uint32_t k, const Arrival& a)
    {
        Arrival next = a;
        next.from = i;
        next.from_index = k;
        next.token = Token{Kind::literals, 1, 0};
        next.state = State::after_literals;
        if (a.state == State::after_literals) {
            next.run = a.run + 1;
            next.cost = a.cost + bit_cost * 8 + byte_time + gamma_cost(next.run) - gamma_cost(a.run) +
                        (a.run == 1 ? long_literals_time : 0);
        } else {
            next.run = 1;
            next.cost =
                a.cost + (a.state == State::start ? 0 : bit_cost + flag_time) + gamma_cost(1) + bit_cost * 8 + byte_time;
        }
        offer(i + 1, next);
    }

    void repeat_steps(uint32_t i, uint32_t k, const Arrival& a)
    {
        if (a.offset > i)
            return;
        const uint32_t longest = match_length(i, i - a.offset);
        for (uint32_t len = 1; len <= longest; ++len) {
            if (len > 255 && len != longest)
                continue;
            Arrival next{a.cost + bit_cost + flag_time + gamma_cost(len) + byte_time * len + repeat_time, a.offset, 0,
                         State::after_match, i, k,
                         Token{Kind::repeat, len, a.offset}};
            offer(i + len, next);
        }
    }

    void fresh_steps(uint32_t i, uint32_t k, const std::vector<std::pair<uint32_t, uint32_t>>& frontier)
    {
        const Arrival& a = arrivals_[i][k];
        uint32_t shorter = 1;
        for (const auto& [longest, offset] : frontier) {
            const uint64_t base =
                a.cost + bit_cost + flag_time + gamma_cost(high_part(offset)) + bit_cost * 8 + fresh_time +
                (high_part(offset) > 1 ? far_fresh_time : 0);
            for (uint32_t len = std::max<uint32_t>(2, shorter + 1); len <= longest; ++len) {
                if (len > 255 && len != longest)
                    continue;
                Arrival next{base + gamma_cost(len - 1) + byte_time * len, offset, 0, State::after_match, i, k,
                             Token{Kind::fresh, len, offset}};
                offer(i + len, next);
            }
            shorter = longest;
        }
    }

    uint32_t match_length(uint32_t i, uint32_t from) const
    {
        uint32_t len = 0;
        while (i + len < data_.size() && data_[from + len] == data_[i + len])
            ++len;
        return len;
    }

    void build_chains()
    {
        const uint32_t n = static_cast<uint32_t>(data_.size());
        std::vector<int32_t> head(65536, -1);
        previous_.assign(n, -1);
        for (uint32_t i = 0; i + 1 < n; ++i) {
            uint32_t key = data_[i] | data_[i + 1] << 8;
            previous_[i] = head[key];
            head[key] = static_cast<int32_t>(i);
        }
    }

    // The nearest offset for every length: (longest, offset) pairs with the
    // offset growing and the length growing with it.
    void find_matches(uint32_t i, std::vector<std::pair<uint32_t, uint32_t>>& frontier) const
    {
        frontier.clear();
        if (i + 1 >= data_.size())
            return;
        uint32_t best = 1;
        size_t steps = 0;
        for (int32_t j = previous_[i]; j >= 0 && steps < chain_steps; j = previous_[j], ++steps) {
            const uint32_t offset = i - static_cast<uint32_t>(j);
            if (offset > max_offset)
                break;
            const uint32_t len = match_length(i, static_cast<uint32_t>(j));
            if (len > best) {
                frontier.emplace_back(len, offset);
                best = len;
                if (i + len == data_.size())
                    break;
            }
        }
    }

    const Bytes& data_;
    std::vector<std::vector<Arrival>> arrivals_;
    std::vector<int32_t> previous_;
};

Bytes compress(const Bytes& data)
{
    Parser parser(data);
    return encode(data, parser.run());
}

// ---- files ---------------------------------------------------------------

bool read_file(const char* name, Bytes& out)
{
    std::ifstream in(name, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool write_file(const char* name, const Bytes& data)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    out.close();
    return static_cast<bool>(out);
}

uint16_t get_word(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

void put_word(Bytes& b, size_t at, uint32_t value)
{
    b[at] = static_cast<uint8_t>(value);
    b[at + 1] = static_cast<uint8_t>(value >> 8);
}

int fail(const std::string& text)
{
    std::fprintf(stderr, "mkpack: %s\n", text.c_str());
    return 1;
}

int pack(const char* stub_name, const char* in_name, const char* out_name)
{
    Bytes stub, exe;
    if (!read_file(stub_name, stub))
        return fail(std::string("cannot read ") + stub_name);
    if (!read_file(in_name, exe))
        return fail(std::string("cannot read ") + in_name);
    if (stub.size() < 0x10 || stub[stub_magic] != 'Z' || stub[stub_magic + 1] != 'P')
        return fail(std::string(stub_name) + " is not the unpacker");
    const size_t decoder_start = get_word(stub, stub_decoder_start);
    if (decoder_start <= stub_magic + 2 || decoder_start >= stub.size())
        return fail("the unpacker's decoder offset is out of range");

    // The input: an MZ file of mkexe's layout.
    if (exe.size() < mz_header_bytes || exe[0] != 'M' || exe[1] != 'Z')
        return fail(std::string(in_name) + " is not an MZ executable");
    const uint32_t header = get_word(exe, 0x08) * 16u;
    const uint32_t pages = get_word(exe, 0x04), last = get_word(exe, 0x02);
    const uint32_t file_bytes = last ? (pages - 1) * 512 + last : pages * 512;
    if (get_word(exe, 0x06) != 0 || get_word(exe, 0x0E) != psp_relative_segment ||
        get_word(exe, 0x16) != psp_relative_segment || get_word(exe, 0x14) != load_offset ||
        header < mz_header_bytes || file_bytes > exe.size() || file_bytes <= header)
        return fail(std::string(in_name) + " is not a tiny-model EXE with CS = SS = PSP and IP = 0100h");
    const Bytes image(exe.begin() + header, exe.begin() + file_bytes);
    if (image.size() > 0x10 && image[stub_magic] == 'Z' && image[stub_magic + 1] == 'P' &&
        std::equal(stub.begin(), stub.begin() + 2, image.begin()))
        return fail(std::string(in_name) + " is packed already");
    // In mkexe's layout the stack lies last: SP is the end of the program's
    // memory, which the minimum allocation only rounds up to a paragraph
    // from wherever in one the image ends. The packed form rounds from its
    // own image's end, so it takes SP itself; an allocation that reaches a
    // paragraph or more past SP asks for memory beyond the stack, and is
    // kept whole.
    const uint32_t program_sp = get_word(exe, 0x10);
    const uint32_t allocated_top =
        load_offset + static_cast<uint32_t>(image.size()) + get_word(exe, 0x0A) * 16u;
    const uint32_t program_top = allocated_top >= program_sp + 16 ? allocated_top : program_sp;

    const Bytes packed = compress(image);
    Bytes check;
    int64_t margin = 0;
    if (!decode(packed, check, margin) || check != image)
        return fail("the packed image does not unpack to the original (coder fault)");

    const uint32_t mover = static_cast<uint32_t>(decoder_start);
    const uint32_t decoder = static_cast<uint32_t>(stub.size() - decoder_start);
    const uint32_t data_bytes = static_cast<uint32_t>(packed.size());
    const uint32_t module = mover + data_bytes + decoder;
    // The moved data starts high enough for the output never to reach a byte
    // not yet read, and the moved module clears the running mover.
    const uint32_t data = std::max<uint32_t>(load_offset + static_cast<uint32_t>(std::max<int64_t>(margin, 0)),
                                             load_offset + 2 * mover);
    const uint32_t moved = data - mover;
    const uint32_t moved_end = moved + module;
    const uint32_t stub_sp = ((moved_end + 1) & ~1u) + stub_stack_bytes;
    const uint32_t top = std::max(program_top, stub_sp);
    if (top > 0xFFFE)
        return fail("the unpacked program and the unpacker do not fit in one 64 KB segment");

    Bytes body(stub.begin(), stub.begin() + decoder_start);
    // The mover copies words: with an odd module, one byte more, past its end.
    const uint32_t module_words = (module + 1) / 2;
    put_word(body, stub_module_words, module_words);
    put_word(body, stub_move_end, moved + 2 * module_words - 2);
    put_word(body, stub_decoder, data + data_bytes);
    put_word(body, stub_data, data);
    put_word(body, stub_program_sp, program_sp);
    body.insert(body.end(), packed.begin(), packed.end());
    body.insert(body.end(), stub.begin() + decoder_start, stub.end());

    const uint32_t out_bytes = mz_header_bytes + module;
    const uint32_t image_end = load_offset + module;
    Bytes out(mz_header_bytes, 0);
    out[0] = 'M';
    out[1] = 'Z';
    put_word(out, 0x02, out_bytes % 512);
    put_word(out, 0x04, (out_bytes + 511) / 512);
    put_word(out, 0x06, 0);                                   // relocations
    put_word(out, 0x08, mz_header_bytes / 16);
    // The unpacked program's memory. DOS gives the image whole paragraphs
    // and the minimum allocation after them.
    const uint32_t image_par_end = (image_end + 15) & ~15u;
    put_word(out, 0x0A, top > image_par_end ? (top - image_par_end + 15) / 16 : 0);
    put_word(out, 0x0C, 0xFFFF);
    put_word(out, 0x0E, psp_relative_segment);                // SS
    put_word(out, 0x10, stub_sp);                             // SP
    put_word(out, 0x12, 0);
    put_word(out, 0x14, load_offset);                         // IP
    put_word(out, 0x16, psp_relative_segment);                // CS
    put_word(out, 0x18, 0x1C);
    put_word(out, 0x1A, 0);
    out.insert(out.end(), body.begin(), body.end());
    if (!write_file(out_name, out))
        return fail(std::string("cannot write ") + out_name);
    std::printf("%s: %u bytes, from %u (image %u packed to %u, unpacker %u; memory 0100h..%04Xh)\n",
                out_name, static_cast<unsigned>(out.size()), static_cast<unsigned>(file_bytes),
                static_cast<unsigned>(image.size()), data_bytes, mover + decoder, top);
    return 0;
}

// Round trips of inputs that stress the coder's edges: one byte, runs that
// overlap their own copy, offsets on both sides of a 256-byte step, the
// longest offset, random bytes that barely match, and long literal runs.
int self_test()
{
    struct Case {
        const char* name;
        Bytes data;
    };
    std::mt19937 random(12345);
    auto noise = [&](size_t n) {
        Bytes b(n);
        for (auto& x : b)
            x = static_cast<uint8_t>(random());
        return b;
    };
    std::vector<Case> cases;
    cases.push_back({"one byte", {0x42}});
    cases.push_back({"two equal bytes", {7, 7}});
    cases.push_back({"a run copying itself", Bytes(5000, 0xAA)});
    {
        Bytes b = noise(300);
        Bytes copy(b.begin(), b.begin() + 40);
        b.insert(b.end(), copy.begin(), copy.end());   // offset 300: a high byte of 2
        b.insert(b.end(), b.begin() + 44, b.begin() + 80);
        cases.push_back({"offsets around 256", b});
    }
    {
        Bytes b = noise(0xFF00);
        b.insert(b.end(), b.begin(), b.begin() + 64);  // the longest codable offset
        cases.push_back({"longest offset", b});
    }
    cases.push_back({"random bytes", noise(20000)});
    {
        Bytes b;
        for (int i = 0; i < 3000; ++i) {
            const uint8_t pattern[] = {0x66, 0x6A, 0x00, 0x66, 0xE8, static_cast<uint8_t>(i), 0xFF, 0xFF};
            b.insert(b.end(), std::begin(pattern), std::end(pattern));
        }
        cases.push_back({"repeated call sequences", b});
    }
    int failures = 0;
    for (const Case& c : cases) {
        const Bytes packed = compress(c.data);
        Bytes out;
        int64_t margin = 0;
        const bool ok = decode(packed, out, margin) && out == c.data;
        std::printf("%-26s %6zu -> %6zu bytes, margin %lld: %s\n", c.name, c.data.size(), packed.size(),
                    static_cast<long long>(margin), ok ? "ok" : "FAILED");
        failures += !ok;
    }
    // A stream cut short must not decode.
    Bytes packed = compress(cases[2].data);
    packed.pop_back();
    Bytes out;
    int64_t margin = 0;
    if (decode(packed, out, margin)) {
        std::printf("a cut stream decoded: FAILED\n");
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--self-test") == 0)
        return self_test();
    if (argc != 4) {
        std::fprintf(stderr, "usage: mkpack STUB.BIN IN.EXE OUT.EXE\n       mkpack --self-test\n");
        return 2;
    }
    return pack(argv[1], argv[2], argv[3]);
}
