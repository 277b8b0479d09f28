// The XMS, HMA and A20 status section. Calls the driver only through the
// XMS wrappers; writes SystemFacts.xms_free_kb, xms_result and xms_largest_kb.
#include "xms/xms_section.h"
#include "core/output.h"
#include "core/pager.h"
#include "core/records.h"
#include "core/section_page.h"
#include "core/text.h"
#include "core/yes_no.h"
#include "platform/note.h"
#include "xms/umb_lines.h"
#include "xms/xms_access.h"

// One byte of a version word with two digits at least: packed BCD as its
// two digits; in a word in binary (`binary`), the byte in decimal.
static void out_version_byte(uint8_t value, bool binary)
{
    if (!binary)
        value = static_cast<uint8_t>((value >> 4) * 10 + (value & 0x0F));  // 29h is 29
    if (value < 10)
        out_char('0');
    out_decimal(value);
}

// A version word as "MM.mm": packed BCD (0300h reads 03.00), or, when a
// nibble is past 9, a word in binary (JemmEx's revision 031Dh is 3.29: 03.29).
static void out_version_word(uint16_t value)
{
    bool binary = !packed_bcd(value);
    out_version_byte(static_cast<uint8_t>(value >> 8), binary);
    out_char('.');
    out_version_byte(static_cast<uint8_t>(value), binary);
}

// The line that names what function 08h (or the probe block behind it)
// reported; no line for the codes it does not know.
static void problem_line(uint8_t error)
{
    switch (error) {
    case xms_not_implemented:
        out_text("   XMS Memory NOT Implemented");
        break;
    case xms_general_error:
        out_text("\a   General XMS driver error");
        break;
    case xms_unrecoverable:
        out_text("\a   Unrecoverable XMS driver error");
        break;
    case xms_all_memory_allocated:
        out_text("   All XMS Memory is allocated");
        // Enhanced mode takes precedence when both Windows checks answered.
        if (SystemFacts.windows_enhanced)
            out_text(" by Windows 386/Enh");
        else if (SystemFacts.windows_std_real)
            out_text(" by Windows Std/Real");
        break;
    case xms_all_handles_allocated:
        out_text("   All XMS Handles are already allocated");
        break;
    default:
        return;
    }
    new_line();
}

// Asks for the whole HMA, as an application does (FFFFh bytes), and gives it
// back at once when granted; the line says whether it was to be had.
static void hma_available_line()
{
    out_text("       HMA = Memory Available     -      ");
    if (SystemFacts.hma_exists) {
        xms_request_hma(0xFFFF);
        uint8_t granted = SystemFacts.xms_result == 1;
        machine_note(note_hma_granted, granted);
        out_text(yes_no_text[granted]);
        if (granted) {
            xms_release_hma();
            if (SystemFacts.xms_result == 0) {
                // The driver keeps the HMA for us: say so, on a line of its own.
                out_text(" Cannot Release HMA ");
                new_line();
            }
        } else if (SystemFacts.xms_error == xms_vdisk_detected) {
            out_text(" - Error VDISK Detected - ");
        } else if (SystemFacts.xms_error != xms_hma_in_use) {
            out_text("\a  Unknown XMS Error");
        }
    }
    new_line();
}

void xms_section()
{
    if (!PagerState.pausing && !PagerState.redirected)
        new_line();

    out_text("   XMS Ver. ");
    out_version_word(SystemFacts.xms_version);
    out_text(" - Rev. ");
    out_version_word(SystemFacts.xms_revision);
    out_text(" - XMM Control Vector ");
    out_hex_word(SystemFacts.xms_entry.segment);
    out_char(':');
    out_hex_word(SystemFacts.xms_entry.offset);
    section_page_number();
    new_line();

    xms_query_free();
    uint8_t free_error = SystemFacts.xms_error;
    if (free_error == xms_not_implemented || free_error == xms_general_error ||
        free_error == xms_unrecoverable) {
        // The driver gave no figures: the summary prints zeros.
        SystemFacts.xms_result = 0;
        SystemFacts.xms_free_kb = 0;
        SystemFacts.xms_largest_kb = 0;
    }
    problem_line(free_error);
    new_line();

    if (free_error != xms_not_implemented) {
        out_text("       A20 = Line Enabled         -      ");
        xms_query_a20();
        machine_note(note_a20, SystemFacts.xms_error >= xms_first_error ? 0xFFFF : SystemFacts.xms_result != 0);
        if (SystemFacts.xms_error >= xms_first_error) {
            out_text("\aError ");
            out_decimal(SystemFacts.xms_error);
        } else {
            out_text(yes_no_text[SystemFacts.xms_result != 0]);
        }
        new_line();
    }

    yes_no_line("       HMA = Implemented          -      ", SystemFacts.hma_exists != 0);
    hma_available_line();
    umb_lines();
    // Only DOS in the HMA counts as high; 18h (ROM and HMA both) does not.
    yes_no_line("       DOS = HIGH                 -      ", SystemFacts.dos_location_flags == dos_location_hma);
    new_line();
}
