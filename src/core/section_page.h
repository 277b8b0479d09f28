// The page number that the EMS and XMS section headings carry.
#pragma once

// When page breaks are made, continues the heading line with " - Page " and
// PagerState.page_number; the number goes up by one in any case, so that a
// later heading shows the page it stands on.
void section_page_number();
