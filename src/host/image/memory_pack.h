// The packed form of a memory file, as ZEPCAP.EXE writes it on DOS: the
// LZ77 streams of the packed ZEPLOD.EXE behind a small header. Hosted code.
//
//   00h  4 bytes  "ZPLZ"
//   04h  dword    the bytes the streams give in all (little-endian)
//   08h  streams, one after another, each ended by its end mark
//
// A stream is coded as tools/mkpack.cpp codes a program (see
// src/dos/pack/unpack_stub.S) and starts afresh (a literal run
// first, the last offset 1); its matches may reach back into what the
// streams before it gave.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr char packed_memory_magic[] = "ZPLZ";
constexpr size_t packed_memory_header_bytes = 8;

// Whether `bytes` (at least the first four of a file) start as packed memory.
bool is_packed_memory(const uint8_t* bytes, size_t count);

// The memory that packed data gives, at most `most` bytes of it (ask for one
// byte more than a piece may take to learn whether there is more). Throws
// std::runtime_error for data that is cut short, refers to bytes before its
// start, or gives another count than its header says.
std::vector<uint8_t> unpack_memory(const std::vector<uint8_t>& packed, size_t most);

// Packs `memory` into that form (the tests' reference; ZEPCAP.EXE has its
// own coder, which must be read back the same way). Greedy, one stream per
// `stream_bytes` of memory.
std::vector<uint8_t> pack_memory(const std::vector<uint8_t>& memory, size_t stream_bytes = 0x2000);
