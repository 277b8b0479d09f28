// Hostile machines: a plausible DOS machine from the test image builder,
// then broken in repeatable ways chosen by a seed or by fuzzer bytes.
// Hosted test code; shared by the hostile tests and the fuzzer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include "host/image/image.h"

// Where the generator's decisions come from.
class Choices {
public:
    virtual ~Choices() = default;
    // A number in 0..n-1 (n > 0).
    virtual uint32_t below(uint32_t n) = 0;

    // True in `percent` cases of 100; a decision of 0 is false.
    bool chance(uint32_t percent) { return below(100) + percent >= 100; }
    uint8_t byte() { return static_cast<uint8_t>(below(0x100)); }
    uint16_t word() { return static_cast<uint16_t>(below(0x10000)); }
};

// Decisions from a seed: the same seed gives the same machine everywhere.
class SeededChoices : public Choices {
public:
    explicit SeededChoices(uint32_t seed) : random_(seed) {}
    uint32_t below(uint32_t n) override { return static_cast<uint32_t>(random_() % n); }

private:
    std::mt19937 random_;
};

// Decisions from fuzzer bytes, one to four bytes each as n needs; once the
// bytes are used up every decision is 0, which is always a plain choice.
class ByteChoices : public Choices {
public:
    ByteChoices(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint32_t below(uint32_t n) override;

private:
    const uint8_t* data_;
    size_t size_;
    size_t used_ = 0;
};

struct HostileMachine {
    MachineImage image;  // typed_ahead is drained once; typed is given in a cycle
    std::string recipe;  // what was built and broken, for a failure message
};

// A machine built from a valid layout and then mutated: memory control
// blocks, PSPs, environments, command tails, the List of Lists and its
// pointer, the BIOS data and video areas, the vectors, every driver answer,
// the fill byte, or all of memory at random.
HostileMachine hostile_machine(Choices& choices);
