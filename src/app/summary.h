// Everything after the map: the EMS and XMS sections and the memory summary.
#pragma once

void memory_summary();
