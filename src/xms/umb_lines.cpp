// The UMB availability lines; reads SystemFacts, writes through the pager.
#include "xms/umb_lines.h"
#include "core/records.h"
#include "core/yes_no.h"

void umb_lines()
{
    yes_no_line("       UMB = Implemented          -      ", SystemFacts.umb_present);
    if (!SystemFacts.umb_present)
        return;
    yes_no_line("       UMB = Int 2Fh Functions    -      ", SystemFacts.umb_via_xms);
    yes_no_line("       UMB = Int 21h Functions    -      ", SystemFacts.umb_link_ok);
}
