// YES/NO answers: the table and the status-line writer shared by the XMS,
// HMA, A20 and UMB lines. Writes only through the output primitives.
#include "core/yes_no.h"
#include "core/output.h"
#include "core/pager.h"

const char yes_no_text[2][4] = {" NO", "YES"};

void yes_no_line(const char* label, uint8_t flag)
{
    out_text(label);
    out_text(yes_no_text[flag]);
    new_line();
}
