// The C++ entry of ZEPLOD.EXE, called by the start-up code (start.S) with the
// segments and the stack set up. The report ends the process itself.
#include "platform/program.h"

extern "C" [[noreturn]] void dos_main()
{
    run_report();
}
