// Reading (and, for the tests, writing) the packed form of a memory file:
// ZEPCAP.EXE's LZ77 streams. Hosted code; see memory_pack.h.
#include "host/image/memory_pack.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

// A real high part is ((offset - 1) >> 8) + 1. The farthest offset, 0xFF00, gives 0xFE + 1 = 255,
// so 256 is the first value free to serve as the end mark.
constexpr uint32_t end_high = 256;       // the offset high part that ends a stream
constexpr uint32_t max_offset = 0xFF00;  // the farthest a match can reach back
constexpr uint32_t max_gamma = 0xFFFF;   // the longest run or match coded

// Flag bits and whole bytes share one input, and a flag byte sits where its first bit was needed.
// Reads must therefore come in exactly the order of the writes, or a flag byte is taken for data.
// The input is held by reference and must outlive the reader.
class Reader {
public:
    Reader(const std::vector<uint8_t>& in, size_t at) : in_(in), pos_(at) {}

    uint8_t byte()
    {
        if (pos_ >= in_.size())
            throw std::runtime_error("packed memory cut short");
        return in_[pos_++];
    }
    // Flag bits from the top bit of each flag byte down; a flag byte is read
    // when a bit is needed and the last one is used up.
    bool bit()
    {
        if (bits_left_ == 0) {
            flags_ = byte();
            bits_left_ = 8;
        }
        --bits_left_;
        return (flags_ >> bits_left_) & 1;
    }
    // Each 0 bit announces one more binary digit below the leading 1, and a 1 bit ends the number:
    // 0 0, 0 1, 1 gives 1, 2, 5. The result is at least 1. Checking after each digit stops a long
    // row of zeros before n can overflow.
    uint32_t gamma()
    {
        uint32_t n = 1;
        while (!bit()) {
            n = n * 2 + bit();
            if (n > max_gamma + 1)
                throw std::runtime_error("bad packed memory: a length past " + std::to_string(max_gamma));
        }
        return n;
    }
    size_t pos() const { return pos_; }
    // Drops the unused bits of the last flag byte, so that the next bit() loads a fresh one, as
    // end_stream() in the writer makes it do.
    void new_stream() { bits_left_ = 0; }

private:
    const std::vector<uint8_t>& in_;
    size_t pos_;
    uint8_t flags_ = 0;
    int bits_left_ = 0;
};

class Writer {
public:
    void bit(bool b)
    {
        // The flag byte's place is taken when its first bit is written and its bits are filled in
        // later, while data bytes may already follow it. Taking the place any earlier would put it
        // where the reader expects data.
        if (bits_left_ == 0) {
            flag_at_ = out_.size();
            out_.push_back(0);
            bits_left_ = 8;
        }
        --bits_left_;
        if (b)
            out_[flag_at_] = static_cast<uint8_t>(out_[flag_at_] | 1u << bits_left_);
    }
    // The mirror of Reader::gamma: 5 (binary 101) goes out as 0 0, 0 1, 1. n must be at least 1,
    // since the search for the top bit needs one that is set.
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
    void end_stream() { bits_left_ = 0; }
    std::vector<uint8_t>& bytes() { return out_; }

private:
    std::vector<uint8_t> out_;
    size_t flag_at_ = 0;
    int bits_left_ = 0;
};

uint32_t get_dword(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 |
                                 static_cast<uint32_t>(b[at + 3]) << 24);
}

}  // namespace

bool is_packed_memory(const uint8_t* bytes, size_t count)
{
    return count >= 4 && std::memcmp(bytes, packed_memory_magic, 4) == 0;
}

std::vector<uint8_t> unpack_memory(const std::vector<uint8_t>& packed, size_t most)
{
    if (packed.size() < packed_memory_header_bytes || !is_packed_memory(packed.data(), packed.size()))
        throw std::runtime_error("not packed memory");
    const uint32_t total = get_dword(packed, 4);
    std::vector<uint8_t> out;
    // The header's total is only a claim, so the caller's limit bounds what is reserved.
    out.reserve(std::min<size_t>(total, most));
    Reader in(packed, packed_memory_header_bytes);
    auto full = [&] { return out.size() >= most; };
    auto copy = [&](uint32_t offset, uint32_t length) {
        if (offset > out.size())
            throw std::runtime_error("bad packed memory: a match reaches before the start");
        // Byte by byte, because a match may overlap its own output: offset 1 and length 4 repeat
        // the last byte four times. A block copy would read bytes not yet written.
        for (uint32_t i = 0; i < length && !full(); ++i)
            out.push_back(out[out.size() - offset]);
    };
    while (in.pos() < packed.size() && !full()) {
        // One stream: a literal run first, then after literals a repeat of
        // the last offset (bit 0) or a new offset (bit 1), after a match
        // literals (bit 0) or a new offset (bit 1); an offset whose gamma-coded high half is 256 ends it.
        in.new_stream();
        uint32_t offset = 1;
        bool after_literals = true;
        uint32_t n = in.gamma();
        for (uint32_t i = 0; i < n; ++i) {
            uint8_t b = in.byte();
            if (!full())
                out.push_back(b);
        }
        while (!full()) {
            if (!in.bit()) {
                if (after_literals) {
                    copy(offset, in.gamma());
                    after_literals = false;
                } else {
                    n = in.gamma();
                    for (uint32_t i = 0; i < n; ++i) {
                        uint8_t b = in.byte();
                        if (!full())
                            out.push_back(b);
                    }
                    after_literals = true;
                }
                continue;
            }
            const uint32_t high = in.gamma();
            if (high == end_high)
                break;
            if (high > end_high)
                throw std::runtime_error("bad packed memory: an offset past " + std::to_string(max_offset));
            // High part 2 and low byte 05h give (1 << 8 | 5) + 1 = 262. The offset is kept for a
            // later repeat, even across several literal runs.
            offset = ((high - 1) << 8 | in.byte()) + 1;
            // A new offset's length is coded less one, so its shortest match is 2 bytes; a
            // repeat's length is coded as it is.
            copy(offset, in.gamma() + 1);
            after_literals = false;
        }
    }
    // The header's count can be checked only when the output stopped short of the limit; at the
    // limit, streams may be left unread.
    if (!full() && out.size() != total)
        throw std::runtime_error("packed memory gives " + std::to_string(out.size()) +
                                 " bytes, its header says " + std::to_string(total));
    return out;
}

// stream_bytes must be above zero, as it moves the loop on, and small enough that a literal run
// stays within what gamma() reads back.
std::vector<uint8_t> pack_memory(const std::vector<uint8_t>& memory, size_t stream_bytes)
{
    Writer w;
    for (char c : std::string(packed_memory_magic))
        w.byte(static_cast<uint8_t>(c));
    const uint32_t total = static_cast<uint32_t>(memory.size());
    for (int i = 0; i < 4; ++i)
        w.byte(static_cast<uint8_t>(total >> (8 * i)));
    for (size_t start = 0; start < memory.size(); start += stream_bytes) {
        const size_t end = std::min(memory.size(), start + stream_bytes);
        size_t pos = start, literals_from = start;
        bool first = true, after_literals = false;
        uint32_t last_offset = 1;
        auto flush_literals = [&] {
            // A run of zero has no gamma code, so nothing is written, as between two matches in a
            // row.
            if (pos == literals_from)
                return;
            if (!first)
                w.bit(false);  // after a match: literals
            first = false;
            w.gamma(static_cast<uint32_t>(pos - literals_from));
            for (size_t i = literals_from; i < pos; ++i)
                w.byte(memory[i]);
            after_literals = true;
        };
        while (pos < end) {
            // The longest match within reach (short reach keeps the tests fast).
            uint32_t best_len = 0, best_offset = 0;
            if (pos > start || start > 0) {
                for (uint32_t offset = 1; offset <= 64 && offset <= pos; ++offset) {
                    uint32_t len = 0;
                    // A match ends with its stream, but its source may lie in an earlier one or
                    // overlap the match itself.
                    while (pos + len < end && len < max_gamma - 1 &&
                           memory[pos + len] == memory[pos + len - offset])
                        ++len;
                    // On equal lengths the nearest offset stays.
                    if (len > best_len) {
                        best_len = len;
                        best_offset = offset;
                    }
                }
            }
            // A stream starts with a literal run.
            if (best_len < 3 || (first && pos == literals_from)) {
                ++pos;
                continue;
            }
            flush_literals();
            // The short form exists only right after literals; after a match the same 0 bit would
            // be read as a literal run.
            if (after_literals && best_offset == last_offset) {
                w.bit(false);
                w.gamma(best_len);
            } else {
                w.bit(true);
                w.gamma(((best_offset - 1) >> 8) + 1);
                w.byte(static_cast<uint8_t>((best_offset - 1) & 0xFF));
                w.gamma(best_len - 1);
            }
            last_offset = best_offset;
            after_literals = false;
            pos += best_len;
            literals_from = pos;
        }
        flush_literals();
        // A 1 bit means a new offset after literals and after a match alike, so the end mark can
        // follow either.
        w.bit(true);
        w.gamma(end_high);
        w.end_stream();
    }
    return std::move(w.bytes());
}
