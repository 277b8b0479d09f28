// Prints one line for each seed: the seed and a digest of the machine the
// generator builds from it. Built by g++ with the tests and by clang with
// the fuzzers, the two lists must agree, or a seed found by one would not
// make the same machine in the other.
#include <cstdio>
#include <cstdlib>
#include <string>
#include "hostile/hostile_machine.h"

namespace {

// FNV-1a, 64 bits, over everything the image holds.
struct Digest {
    uint64_t h = 0xCBF29CE484222325ull;
    void byte(uint8_t b)
    {
        h ^= b;
        h *= 0x100000001B3ull;
    }
    void number(uint64_t v)
    {
        for (int i = 0; i < 8; ++i)
            byte(static_cast<uint8_t>(v >> (8 * i)));
    }
    void bytes(const std::vector<uint8_t>& v)
    {
        number(v.size());
        for (uint8_t b : v)
            byte(b);
    }
    void regs(const std::vector<RegValue>& v)
    {
        number(v.size());
        for (const RegValue& r : v)
            number(static_cast<uint64_t>(r.reg) << 16 | r.value);
    }
};

uint64_t digest(const HostileMachine& m)
{
    Digest d;
    const MachineImage& image = m.image;
    for (char c : m.recipe)
        d.byte(static_cast<uint8_t>(c));
    d.number(image.psp);
    d.number(image.fill);
    d.number(image.device_info);
    d.number(image.fail_after ? *image.fail_after + 1 : 0);
    d.bytes(image.typed_ahead);
    d.bytes(image.typed);
    for (const auto& c : image.cmos)
        d.number(c.first << 8 | c.second);
    for (const CallAnswer& a : image.calls) {
        d.number(static_cast<uint64_t>(a.kind) << 8 | a.number);
        d.regs(a.in);
        d.regs(a.out);
        d.number(a.cf ? 1 + *a.cf : 0);
        d.number(a.zf ? 1 + *a.zf : 0);
        d.bytes(a.buffer.value_or(std::vector<uint8_t>{}));
    }
    for (const MemoryPiece& p : image.memory) {
        d.number(p.segment * 16u + p.offset);
        d.bytes(p.bytes);
    }
    return d.h;
}

}  // namespace

// hostile_digest [FIRST [COUNT]]: seeds FIRST.. (default 1), COUNT of them (default 3000).
int main(int argc, char** argv)
{
    uint32_t first = argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 0)) : 1;
    uint32_t count = argc > 2 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 0)) : 3000;
    for (uint32_t seed = first; seed < first + count; ++seed) {
        SeededChoices choices(seed);
        std::printf("%u %016llx\n", seed, static_cast<unsigned long long>(digest(hostile_machine(choices))));
    }
    return 0;
}
