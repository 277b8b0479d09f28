// ZEPCAP.MEM packed: the memory from 000000h to 10FFEFh as segment:offset
// reads see it, LZ77-coded in the streams of the packed ZEPLOD.EXE (the
// format is described in src/host/image/memory_pack.h, whose reader the
// Linux command uses), so that a capture fits on a floppy. Reads memory
// through the platform and writes only that file.
#include "dos/capture/capture.h"
#include "dos/dos_low.h"

namespace {

// The memory is read a chunk at a time into the second half of `window`;
// the first half keeps the chunk before, which matches may reach into.
// Matching against these copies, never against memory itself, keeps the
// file right even where memory changes while it is read (the timer count,
// DOS's buffers, this program's own stack).
constexpr uint16_t chunk_bytes = 0x1000;
constexpr uint16_t hash_entries = 0x0800;
// A flag byte stays open while the bytes that follow it in the file are
// written: at most a stream's literals and a few offset bytes, which all
// stay in the buffer until it closes. So the buffer holds a whole chunk and
// more, and a flush always frees some of it.
constexpr uint16_t out_bytes = chunk_bytes + 512;
constexpr uint16_t min_match = 3;
constexpr uint16_t long_match_hashed = 32;
constexpr uint16_t end_high = 256;  // the offset high part that ends a stream
constexpr uint32_t memory_bytes = 0x10FFF0;
constexpr uint32_t hma_linear = 0x100000;

uint8_t window[2 * chunk_bytes];
uint16_t heads[hash_entries];  // window index + 1 of the last place each hash was seen; 0: none
uint16_t valid_from;           // window bytes before this are not (yet) memory
uint8_t out[out_bytes];
uint16_t out_used;
uint16_t flag_at;
uint8_t bits_left;
DosFile* file;

// Hands DOS what is complete: everything before the flag byte still being
// filled, which moves to the start of the buffer.
void out_flush(bool all)
{
    uint16_t keep_from = all || bits_left == 0 ? out_used : flag_at;
    file_write(*file, out, keep_from);
    for (uint16_t i = keep_from; i < out_used; ++i)
        out[i - keep_from] = out[i];
    out_used = static_cast<uint16_t>(out_used - keep_from);
    flag_at = static_cast<uint16_t>(flag_at - (keep_from <= flag_at ? keep_from : flag_at));
}

void put_byte(uint8_t b)
{
    if (out_used == out_bytes)
        out_flush(false);
    out[out_used++] = b;
}

void put_bit(bool b)
{
    if (bits_left == 0) {
        put_byte(0);
        flag_at = static_cast<uint16_t>(out_used - 1);
        bits_left = 8;
    }
    --bits_left;
    if (b)
        out[flag_at] = static_cast<uint8_t>(out[flag_at] | 1u << bits_left);
}

// n >= 1: the bits after its leading 1, each after a 0; a 1 ends it.
void put_gamma(uint16_t n)
{
    int8_t top = 15;
    while (!(n >> top & 1))
        --top;
    for (int8_t i = static_cast<int8_t>(top - 1); i >= 0; --i) {
        put_bit(false);
        put_bit(n >> i & 1);
    }
    put_bit(true);
}

uint16_t hash_at(uint16_t i)
{
    return static_cast<uint16_t>((window[i] << 3 ^ window[i + 1] << 1 ^ window[i + 2] * 0x9Du) &
                                 (hash_entries - 1));
}

// Copies `count` bytes of memory from `linear` into the second half.
void read_chunk(uint32_t linear, uint16_t count)
{
    uint16_t segment = linear < hma_linear ? static_cast<uint16_t>(linear >> 4) : 0xFFFF;
    uint16_t offset =
        linear < hma_linear ? static_cast<uint16_t>(linear & 15) : static_cast<uint16_t>(linear - 0xFFFF0);
    for (uint16_t i = 0; i < count; ++i)
        window[chunk_bytes + i] = machine_byte(segment, static_cast<uint16_t>(offset + i));
}

// One stream for the chunk in window[chunk_bytes, end): greedy, the longest
// of the last place its first three bytes were seen and the last offset.
void pack_chunk(uint16_t end)
{
    uint16_t pos = chunk_bytes, literals_from = chunk_bytes;
    uint16_t last_offset = 1;
    bool first = true, after_literals = false;
    while (pos < end) {
        uint16_t best_len = 0, best_offset = 0;
        if (end - pos >= min_match) {
            const uint16_t h = hash_at(pos);
            const uint16_t candidates[2] = {static_cast<uint16_t>(heads[h] ? pos - (heads[h] - 1) : 0),
                                            after_literals ? last_offset : static_cast<uint16_t>(0)};
            for (uint16_t offset : candidates) {
                if (offset == 0 || pos - offset < valid_from)
                    continue;
                uint16_t len = 0;
                while (pos + len < end && window[pos + len] == window[pos + len - offset])
                    ++len;
                if (len > best_len) {
                    best_len = len;
                    best_offset = offset;
                }
            }
            heads[h] = static_cast<uint16_t>(pos + 1);
        }
        if (best_len < min_match || (first && pos == literals_from)) {
            ++pos;
            continue;
        }
        if (pos != literals_from) {
            if (!first)
                put_bit(false);  // after a match: literals
            put_gamma(static_cast<uint16_t>(pos - literals_from));
            for (uint16_t i = literals_from; i < pos; ++i)
                put_byte(window[i]);
            after_literals = true;
        }
        first = false;
        if (after_literals && best_offset == last_offset) {
            put_bit(false);
            put_gamma(best_len);
        } else {
            put_bit(true);
            put_gamma(static_cast<uint16_t>(((best_offset - 1) >> 8) + 1));
            put_byte(static_cast<uint8_t>((best_offset - 1) & 0xFF));
            put_gamma(static_cast<uint16_t>(best_len - 1));
        }
        last_offset = best_offset;
        after_literals = false;
        // The places inside a match go into the hash table, but past the
        // first few of a long one (runs of zeros or FFh fill much of memory,
        // and hashing every byte of them was most of the capture's time):
        // the stream stays as valid, only a later match may be found shorter.
        const uint16_t hashed = best_len < long_match_hashed ? best_len : long_match_hashed;
        for (uint16_t i = 1; i < hashed && pos + i + min_match <= end; ++i)
            heads[hash_at(static_cast<uint16_t>(pos + i))] = static_cast<uint16_t>(pos + i + 1);
        pos = static_cast<uint16_t>(pos + best_len);
        literals_from = pos;
    }
    if (pos != literals_from) {
        if (!first)
            put_bit(false);
        put_gamma(static_cast<uint16_t>(pos - literals_from));
        for (uint16_t i = literals_from; i < pos; ++i)
            put_byte(window[i]);
    }
    put_bit(true);
    put_gamma(end_high);
    bits_left = 0;  // the next stream opens a flag byte of its own
}

}  // namespace

void write_packed_memory(DosFile& f)
{
    file = &f;
    out_used = 0;
    bits_left = 0;
    valid_from = chunk_bytes;
    for (uint16_t& h : heads)
        h = 0;
    for (const char* m = "ZPLZ"; *m; ++m)
        put_byte(static_cast<uint8_t>(*m));
    for (uint8_t i = 0; i < 4; ++i)
        put_byte(static_cast<uint8_t>(memory_bytes >> (8 * i)));
    for (uint32_t linear = 0; linear < memory_bytes; linear += chunk_bytes) {
        const uint16_t count =
            memory_bytes - linear < chunk_bytes ? static_cast<uint16_t>(memory_bytes - linear) : chunk_bytes;
        // Every 64 KB: a floppy takes seconds for the whole.
        if (linear % 0x10000 == 0)
            say_progress(linear, memory_bytes);
        read_chunk(linear, count);
        pack_chunk(static_cast<uint16_t>(chunk_bytes + count));
        // The chunk becomes the history of the next one.
        for (uint16_t i = 0; i < chunk_bytes; ++i)
            window[i] = window[chunk_bytes + i];
        for (uint16_t& h : heads)
            h = h > chunk_bytes ? static_cast<uint16_t>(h - chunk_bytes) : 0;
        valid_from = 0;
    }
    out_flush(true);
    say_progress(memory_bytes, memory_bytes);
}
