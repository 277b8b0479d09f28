// The one definition of each record the report shares (declared in
// records.h), and their start values.
#include "core/records.h"
#include "core/output.h"

// Holds the shared records in static storage; a reset assigns each a zeroed value, then sets the
// few fields that start otherwise.
SystemFactsRecord SystemFacts;
PagerStateRecord PagerState;
BlockWalkRecord BlockWalk;
MemoryTotalsRecord MemoryTotals;
OwnerTotalsRecord OwnerTotals;

void reset_records()
{
    reset_output_records();
    reset_map_records();
}

void reset_output_records()
{
    out_reset();
    // This clears the switch flags too, so a call after the switch scan would lose them.
    PagerState = PagerStateRecord{};
    PagerState.page_number = 1;
    PagerState.pausing = 1;
}

void reset_map_records()
{
    SystemFacts = SystemFactsRecord{};
    SystemFacts.dos_name = "MS-DOS";
    SystemFacts.dos_tag = "[MS-DOS] ";
    SystemFacts.shell_tag = "[COMMAND]";
    SystemFacts.block_search_step = block_search_step_paragraphs;
    SystemFacts.xms_result = 1;
    BlockWalk = BlockWalkRecord{};
    MemoryTotals = MemoryTotalsRecord{};
    OwnerTotals = OwnerTotalsRecord{};
    // The count starts at 2 because slots 0 and 1 are always taken.
    OwnerTotals.used = owner_slot_first_program;
}
