// The page number of the section headings; reads and advances PagerState.
#include "app/summary_page.h"
#include "app/output.h"
#include "app/pager.h"

void section_page_number()
{
    if (PagerState.pausing) {
        out_text(" - Page ");
        out_decimal(PagerState.page_number);
    }
    ++PagerState.page_number;
}
