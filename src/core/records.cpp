// The one definition of each record the report shares (declared in records.h).
#include "core/records.h"

SystemFactsRecord SystemFacts;
PagerStateRecord PagerState;
BlockWalkRecord BlockWalk;
MemoryTotalsRecord MemoryTotals;
