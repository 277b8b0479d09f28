// Everything after the map: the page breaks around the sections, the EMS and
// XMS sections (or the UMB lines under their own heading), the summary lines
// and the closing prompt. Writes through the pager only.
#include "app/summary.h"
#include "app/programs.h"
#include "app/summary_lines.h"
#include "core/output.h"
#include "core/pager.h"
#include "core/records.h"
#include "ems/ems_section.h"
#include "xms/umb_lines.h"
#include "xms/xms_section.h"

void memory_summary()
{
    // On the console the sections get pages of their own, each break titled
    // with what follows: the first with the EMS section's name in front.
    const char* summary_title =
        SystemFacts.xms_present
            ? (SystemFacts.umb_present ? "XMS Extended Memory - Conventional & UMB Summary"
                                       : "XMS Extended Memory - Conventional Summary")
            : (SystemFacts.umb_present ? "Conventional & UMB Summary" : "Conventional Summary");
    bool console_paging = PagerState.pausing && !PagerState.redirected;
    if (console_paging && PagerState.line_count > 1) {
        pad_page();
        page_break(SystemFacts.ems_present ? "Expanded Memory - " : "", summary_title);
    }

    // The break after the EMS section belongs to it: without EMS the first
    // break already stands before the summary.
    if (SystemFacts.ems_present) {
        ems_section();
        if (console_paging) {
            pad_page();
            page_break(summary_title);
        }
    }

    if (PagerState.redirected)
        page_break("");

    if (SystemFacts.xms_present) {
        xms_section();
    } else {
        new_line();
        out_text("           CNV  -  UMB  Memory Summary Information");
        new_line();
        new_line();
        umb_lines();
        new_line();
    }

    summary_lines();
    if (PagerState.programs)
        program_table();

    if (console_paging) {
        // The first line end closes the open last line of the summary.
        while (PagerState.line_count < PagerState.page_length - 1)
            new_line();
        new_line();
        out_text(" - Press any key to return to Operating System -");
        out_flush();
        wait_key();
        out_text("\r                                                \r");
    }
}
