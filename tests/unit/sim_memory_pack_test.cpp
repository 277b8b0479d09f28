// The packed memory files ZEPCAP.EXE writes: what the Linux loader reads
// back, and the refusals of data that is cut, reaches before its start or
// says another length than it gives.
#include <gtest/gtest.h>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "host/image/image.h"
#include "host/image/memory_pack.h"

namespace {

std::vector<uint8_t> random_bytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> b(n);
    for (uint8_t& x : b)
        x = static_cast<uint8_t>(rng());
    return b;
}

TEST(PackedMemory, RoundTrips)
{
    std::vector<uint8_t> screen;  // a text screen: blank and attribute 07h
    for (int i = 0; i < 4000; ++i)
        screen.push_back(i % 2 ? 0x07 : 0x20);
    std::vector<uint8_t> mixed = random_bytes(70000, 2);
    mixed.insert(mixed.end(), 90000, 0);
    mixed.insert(mixed.end(), screen.begin(), screen.end());
    struct Case {
        const char* name;
        std::vector<uint8_t> memory;
        size_t stream_bytes;
    };
    const Case cases[] = {
        {"one byte", {0x5A}, 0x2000},
        {"the whole address space of zeros", std::vector<uint8_t>(memory_space_bytes, 0), 0x2000},
        {"random bytes: long literal runs", random_bytes(50000, 1), 0x2000},
        {"a text screen: matches two bytes back", screen, 0x2000},
        {"mixed, matches reaching into earlier streams", mixed, 0x1000},
        {"a stream of one byte at the end", std::vector<uint8_t>(0x2001, 0xF6), 0x2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> packed = pack_memory(c.memory, c.stream_bytes);
        EXPECT_EQ(unpack_memory(packed, memory_space_bytes + 1), c.memory);
        // Asked for less, it gives the first bytes only.
        std::vector<uint8_t> head(c.memory.begin(), c.memory.begin() + static_cast<long>(c.memory.size() / 2));
        EXPECT_EQ(unpack_memory(packed, head.size()), head);
    }
}

TEST(PackedMemory, BadDataIsRefused)
{
    std::vector<uint8_t> memory(40000, 0);
    for (size_t i = 0; i < memory.size(); i += 7)
        memory[i] = static_cast<uint8_t>(i);
    const std::vector<uint8_t> good = pack_memory(memory);
    struct Case {
        const char* name;
        std::vector<uint8_t> packed;
        const char* why;
    };
    std::vector<uint8_t> cut(good.begin(), good.end() - 3);
    std::vector<uint8_t> longer_header = good;
    longer_header[4] = static_cast<uint8_t>(longer_header[4] + 1);
    // A first stream of one literal, then a new offset of 2 bytes back.
    std::vector<uint8_t> before_start = {'Z', 'P', 'L', 'Z', 3, 0, 0, 0, 0xF0, 0xAA, 0x01};
    std::vector<uint8_t> not_packed = {'Z', 'P', 'L'};
    const Case cases[] = {
        {"cut short", cut, "cut short"},
        {"the header's count", longer_header, "its header says"},
        {"a match before the start", before_start, "before the start"},
        {"no header", not_packed, "not packed memory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            unpack_memory(c.packed, memory_space_bytes + 1);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
        }
    }
}

// The loader takes a packed memory file as it takes a raw or gzip one.
TEST(PackedMemory, LoaderReadsAPackedFile)
{
    std::string dir = ::testing::TempDir();
    std::vector<uint8_t> memory(0x2000, 0);
    memory[0x1920 + 0x80] = 2;  // the command tail " Z"
    memory[0x1920 + 0x81] = ' ';
    memory[0x1920 + 0x82] = 'Z';
    std::vector<uint8_t> packed = pack_memory(memory);
    std::ofstream(dir + "packed.mem", std::ios::binary).write(reinterpret_cast<const char*>(packed.data()),
                                                              static_cast<std::streamsize>(packed.size()));
    std::ofstream(dir + "packed.json")
        << R"({"zeplod_machine": 1, "psp": "0192", "memory": [{"at": "0000:0000", "file": "packed.mem"}]})";
    MachineImage image = load_image_file(dir + "packed.json");
    ASSERT_EQ(image.memory.size(), 1u);
    EXPECT_EQ(image.memory[0].bytes, memory);
}

}  // namespace
