// The table of each owner's memory that /P adds after the summary.
#pragma once

// Writes the table from OwnerTotals: the programs by their total, largest
// first, then DOS and the system areas, free memory and the column totals.
// Starts by ending the summary's open last line and leaves its own last line
// open for the closing prompt or the end of the run.
void program_table();
