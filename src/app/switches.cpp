// The switch scan over the command tail in the program's own PSP (upper-cased
// there in place, the only write the program makes to memory) and the help screen.
#include "app/switches.h"
#include "core/output.h"
#include "core/pager.h"
#include "core/records.h"
#include "layout/psp.h"
#include "platform/exit_codes.h"
#include "platform/machine.h"
#include "platform/note.h"
#include "probe/detect.h"

// Every position of the tail is compared, with the byte after it, against the
// switches, so pairs overlap and need no separators ("X/NY" holds /N).
void parse_switches()
{
    uint16_t psp = machine_own_psp();
    uint8_t n = machine_byte(psp, psp_command_tail_offset);
    // A length byte above 127 would reach past the PSP into the program
    // itself; only the PSP's own bytes are upper-cased.
    for (uint16_t i = 0; i < n && psp_command_tail_text + i <= psp_last_offset; ++i) {
        uint8_t c = machine_byte(psp, static_cast<uint16_t>(psp_command_tail_text + i));
        if (c >= 'a' && c <= 'z')
            machine_write_tail(static_cast<uint16_t>(psp_command_tail_text + i), static_cast<uint8_t>(c - 0x20));
    }
    for (uint16_t i = 1; i <= n; ++i) {
        if (machine_byte(psp, static_cast<uint16_t>(psp_command_tail_offset + i)) != '/')
            continue;
        switch (machine_byte(psp, static_cast<uint16_t>(psp_command_tail_text + i))) {
        case 'H':
        case '?':
            show_help();
        case 'C':
            PagerState.no_conversion = 1;
            break;
        case 'L':
            PagerState.long_pages = 1;
            break;
        case 'N':
            PagerState.pausing = 0;
            break;
        case 'P':
            PagerState.programs = 1;
            break;
        default:
            break;
        }
    }
}

// The help screen. Under Windows it waits for a key before the DOS box
// returns; otherwise its last line stays without a line end.
void show_help()
{
    machine_note(note_help, 0);
    out_text("\r\nZEPLOD by Zorquil, Version ");
    out_version_and_date();
    // One text, screen line by screen line: one call writes it all.
    out_text("\r\n"
             "Memory Control Block Mapping Program, Displays status of Conventional (CNV),\r\n"
             "Extended (EXT), Expanded (EMM), Upper (UMB), High (HMA) and XMS Memory\r\n"
             "    Usage:  ZEPLOD  [/L] [/N] [/?]\r\n"
             "      /L causes 55 lines/page (e.g. for printing)\r\n"
             "      /N defeats pausing at each screenful\r\n"
             "      /C defeats command line character conversion\r\n"
             "      /P shows each program's memory\r\n"
             "      /? displays this help\r\n"
             "\r\n"
             "Redirectable, e.g. ZEPLOD /L > PRN\r\n"
             "Pausing is automatically turned off with redirection\r\n"
             "/N is provided to force output without pauses, \"just in case\"\r\n"
             "Esc or Ctrl-C at a prompt ends the run\r\n"
             "\r\n"
             "Command Line:  Where possible ZEPLOD shows the 1st 12 characters of each\r\n"
             "TSR's command line.  Normally, in order to avoid upsetting ASCII only\r\n"
             "output devices (e.g. printers), control (0..31) characters are converted\r\n"
             "to the left caret < symbol and high order (127..255) ones are converted\r\n"
             "to the right caret > .  Tabs are converted to blanks.\r\n"
             "These are illegal in real command lines, so you will know their meaning.\r\n"
             "Command lines over 12 characters long show an ellipsis ... at the end.\r\n"
             "The /C switch defeats all these conversions except the ellipsis.");
    if (windows_enhanced_mode() || windows_std_real_mode()) {
        out_text("\r\nPress any key to return to Windows...");
        out_flush();
        wait_key();
        out_line_end();
    }
    out_flush();
    machine_exit(exit_ok);
}
