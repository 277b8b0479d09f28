// Scenes for the memory-map tests: memory control blocks, PSPs and
// environments placed by hand on the simulated machine, the records set to a
// known MS-DOS 6.22, and a run that returns what the map code wrote.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/output.h"
#include "core/pager.h"
#include "core/records.h"
#include "host/sim/sim_run.h"
#include "map/block_row.h"
#include "map/owner_name.h"
#include "platform/machine.h"
#include "support/image_builder.h"

namespace map_test {

// Segments of the standard scene. Everything the rules read is placed here,
// away from the builder's own chain at 0253h.
constexpr uint16_t row_segment = 0x3000;      // the block under test
constexpr uint16_t shell_psp = 0x1001;        // the primary shell (INT 2Eh and shell segment)
constexpr uint16_t shell_env = 0x1101;        // its environment
constexpr uint16_t program_psp = 0x2001;      // a program owning blocks elsewhere
constexpr uint16_t program_env = 0x2101;      // its environment
constexpr uint16_t second_block = 0x0377;     // after a DOS block of 123h paragraphs at 0253h

inline std::vector<uint8_t> mcb_bytes(char signature, uint16_t owner, uint16_t paragraphs,
                                      const std::string& name)
{
    std::vector<uint8_t> b(16, 0);
    b[0] = static_cast<uint8_t>(signature);
    b[1] = static_cast<uint8_t>(owner);
    b[2] = static_cast<uint8_t>(owner >> 8);
    b[3] = static_cast<uint8_t>(paragraphs);
    b[4] = static_cast<uint8_t>(paragraphs >> 8);
    for (size_t i = 0; i < name.size() && i < 8; ++i)
        b[8 + i] = static_cast<uint8_t>(name[i]);
    return b;
}

struct Scene {
    ImageBuilder image;

    Scene()
    {
        // A clean stretch for the hand-placed structures.
        image.with_bytes(0x1000, 0, std::vector<uint8_t>(0x8000, 0));
        image.with_bytes(0x1800, 0, std::vector<uint8_t>(0x8000, 0));
        image.with_bytes(0x2000, 0, std::vector<uint8_t>(0x8000, 0));
        image.with_bytes(0x2800, 0, std::vector<uint8_t>(0x8000, 0));
        image.with_bytes(0x3000, 0, std::vector<uint8_t>(0x8000, 0));
        psp(shell_psp, shell_psp, shell_env);
        mcb(shell_env - 1, shell_psp, 0x10);
        psp(program_psp, shell_psp, program_env);
        mcb(program_env - 1, program_psp, 0x10);
    }
    Scene& mcb(uint16_t segment, uint16_t owner, uint16_t paragraphs, const std::string& name = "",
               char signature = 'M')
    {
        image.with_bytes(segment, 0, mcb_bytes(signature, owner, paragraphs, name));
        return *this;
    }
    // A real PSP: INT 20h at 00h, INT 21h at 50h, and its command tail.
    Scene& psp(uint16_t segment, uint16_t parent, uint16_t environment, const std::string& tail = "")
    {
        image.with_word(segment, 0x00, 0x20CD);
        image.with_word(segment, 0x16, parent);
        image.with_word(segment, 0x2C, environment);
        image.with_word(segment, 0x50, 0x21CD);
        tail_bytes(segment, tail);
        return *this;
    }
    Scene& tail_bytes(uint16_t psp_segment, const std::string& tail)
    {
        std::vector<uint8_t> b{static_cast<uint8_t>(tail.size())};
        b.insert(b.end(), tail.begin(), tail.end());
        b.push_back(0x0D);
        image.with_bytes(psp_segment, 0x80, b);
        return *this;
    }
    // Environment strings at `segment`:0000: the variables, the empty string,
    // and when `path` is given the count word 1 and the program's path.
    Scene& env_strings(uint16_t segment, const std::vector<std::string>& vars, const std::string& path)
    {
        std::vector<uint8_t> b;
        for (const std::string& v : vars) {
            b.insert(b.end(), v.begin(), v.end());
            b.push_back(0);
        }
        b.push_back(0);
        if (!path.empty()) {
            b.push_back(1);
            b.push_back(0);
            b.insert(b.end(), path.begin(), path.end());
            b.push_back(0);
        }
        image.with_bytes(segment, 0, b);
        return *this;
    }
    Scene& bytes(uint16_t segment, uint16_t offset, const std::vector<uint8_t>& b)
    {
        image.with_bytes(segment, offset, b);
        return *this;
    }
};

// The records as the probe leaves them on a plain MS-DOS 6.22 machine whose
// first block is DOS's at 0253h, with paging off.
inline void baseline_records()
{
    SystemFacts = SystemFactsRecord{};
    SystemFacts.dos_major = 6;
    SystemFacts.dos_minor = 22;
    SystemFacts.dos_version_text.assign("6.22");
    SystemFacts.dos_name = "MS-DOS";
    SystemFacts.dos_tag = "[MS-DOS] ";
    SystemFacts.shell_tag = "[COMMAND]";
    SystemFacts.mcb_names_valid = 1;
    SystemFacts.own_psp = 0x9001;
    SystemFacts.top_of_cnv = 0xA000;
    SystemFacts.first_mcb = 0x0253;
    SystemFacts.first_mcb_owner = 0x0008;
    SystemFacts.block_search_step = block_search_step_paragraphs;
    SystemFacts.shell_segment = shell_psp;
    SystemFacts.int2e_segment = shell_psp;

    BlockWalk = BlockWalkRecord{};
    BlockWalk.cursor = row_segment;
    BlockWalk.second_block = second_block;
    MemoryTotals = MemoryTotalsRecord{};
    MemoryTotals.umb_total = -16;

    owner_psp = owner_env_mcb = 0;
    owner_is_program = 0;
    block_bytes = 0;
    name_unprintable = 0;

    PagerState = PagerStateRecord{};
    PagerState.line_count = 4;
    PagerState.page_length = 24;
    PagerState.screen_columns = 80;
}

// Runs `body` on the scene's machine after the baseline records; returns
// everything written to standard output.
inline std::string run_map(const Scene& scene, const std::function<void()>& body)
{
    MachineImage image = scene.image.build();
    RunResult r = run_program(image, [&] {
        baseline_records();
        body();
        out_flush();
        machine_exit(0);
    });
    return r.output;
}

} // namespace map_test
