// The page number of the section headings; reads and advances PagerState.
#include "core/section_page.h"
#include "core/output.h"
#include "core/pager.h"
#include "core/records.h"

void section_page_number()
{
    if (PagerState.pausing) {
        out_text(" - Page ");
        out_decimal(PagerState.page_number);
    }
    ++PagerState.page_number;
}
