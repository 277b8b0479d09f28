// The EMS status lines and the EMS error line. Asks the driver through
// INT 67h only; writes through the pager and advances the page number.
#include "ems/ems_section.h"
#include "core/output.h"
#include "core/pager.h"
#include "core/records.h"
#include "core/section_page.h"
#include "core/text.h"
#include "core/yes_no.h"
#include "ems/ems_status.h"
#include "platform/machine.h"
#include "platform/note.h"

EmsStatusRecord EmsStatus;
Regs ems_regs;

constexpr uint8_t ems_vector = 0x67;
constexpr uint8_t ems_software_error = 0x80;
constexpr uint8_t ems_hardware_malfunction = 0x81;
constexpr uint8_t ems_function_not_defined = 0x84;

// Set while an 84h answer is no error: the driver lacks that function.
static uint8_t ems_may_lack;

// One call of the status half with AX = `ax`, its answer in `r`; false
// after its error line.
static bool ems_ask(Regs& r, uint16_t ax)
{
    r = machine_regs(ax);
    return ems_call(r);
}

// Asks the driver for its version, page counts and, from 4.0 on, attribute
// capability, hardware configuration, raw page counts and handle total.
// Returns false after the error line of the first call that fails.
static bool ems_query_status()
{
    Regs& r = ems_regs;
    if (!ems_ask(r, 0x4600))            // get version
        return false;
    EmsStatus.version = r.al;

    if (!ems_ask(r, 0x4200))            // get page counts
        return false;
    EmsStatus.free_pages = r.bx;
    EmsStatus.total_pages = r.dx;

    if (EmsStatus.version < 0x40)
        return true;

    // A 4.0 driver may lack these (DOSBox's answers 84h, function not
    // defined): the value a 3.2 driver gets then stays, and the section
    // goes on. Any other failure ends it.
    ems_may_lack = 1;
    if (ems_ask(r, 0x5202))             // get attribute capability
        EmsStatus.nonvolatile_capable = r.al;
    else if (r.ah != ems_function_not_defined)
        return false;

    // Hardware configuration. A driver that lacks it may still have written
    // the buffer: after a refusal nothing of it stands.
    const HardwareConfig standard = EmsStatus.config;
    r = machine_regs(0x5900);
    if (!ems_call(r, &EmsStatus.config, sizeof EmsStatus.config)) {
        if (r.ah != ems_function_not_defined)
            return false;
        EmsStatus.config = standard;
    }

    if (ems_ask(r, 0x5901)) {           // get unallocated raw page count
        EmsStatus.free_pages = r.bx;
        EmsStatus.total_pages = r.dx;
    } else if (r.ah != ems_function_not_defined) {
        return false;
    }

    if (ems_ask(r, 0x5402))             // get total handles
        EmsStatus.max_handles = r.bx;
    else if (r.ah != ems_function_not_defined)
        return false;
    ems_may_lack = 0;
    return true;
}

// One status line, or three from version 4.1 on (4.2 and later indent the first).
static void ems_status_lines()
{
    uint8_t version = EmsStatus.version;
    if (version >= 0x42)
        out_text("     ");
    out_text("EMS Ver. ");
    out_decimal(version >> 4);
    out_char('.');
    out_decimal(version & 0x0F);
    out_text(" - Page Frame Seg ");
    out_hex_word(SystemFacts.ems_frame_segment);
    out_text(" - EMS Size ");
    out_decimal(static_cast<uint16_t>(ems_page_kb() * EmsStatus.total_pages), 4);
    out_char('k');
    if (version < 0x41) {
        out_text(" - Max Handles ");
        out_decimal(EmsStatus.max_handles, 3);
    }
    section_page_number();
    new_line();
    if (version < 0x41)
        return;
    out_text("       Nonvolatile Handles (Warm Boot Survival) supported: ");
    out_text(yes_no_text[EmsStatus.nonvolatile_capable != 0]);
    new_line();
    out_text("   Mapping Register Sets = ");
    out_decimal(EmsStatus.config.alternate_register_sets, 2);
    out_text(" : DMA Channels = ");
    out_decimal(EmsStatus.config.dma_register_sets, 2);
    out_text(" : Maximum Handles = ");
    out_decimal(EmsStatus.max_handles, 3);
    new_line();
}

bool ems_call(Regs& r, void* buffer, uint16_t size)
{
    uint8_t function = r.ah;
    if (buffer)
        machine_int_buffer(ems_vector, r, buffer, size);
    else
        machine_int(ems_vector, r);
    if (r.ah == 0)
        return true;
    if (!(ems_may_lack && r.ah == ems_function_not_defined))
        ems_error_line(r.ah, function);
    return false;
}

void ems_error_line(uint8_t status, uint8_t function)
{
    machine_note(note_ems_error, static_cast<uint16_t>(status << 8 | function));
    new_line();
    out_text(" EMS error ");
    out_decimal(status);
    out_text(" in function ");
    ShortText<4> digits = hex_word(function);
    out_run(digits.text + 2, 2);  // two digits: the function number
    out_text("h -");
    if (status == ems_software_error)
        out_text(" Software error -");
    else if (status == ems_hardware_malfunction)
        out_text(" Hardware malfunction -");
    out_text(" EMS info NOT available");
    new_line();
    // These two codes count twice toward the page's lines; kept on purpose.
    if (status == ems_software_error || status == ems_hardware_malfunction)
        ++PagerState.line_count;
}

void ems_section()
{
    if (PagerState.pausing == PagerState.redirected) {
        if (!PagerState.pausing) {
            new_line();           // /N on the console: an empty line
        } else {
            form_feed();          // paging into a file or device: a page of its own
            PagerState.line_count = 1;
        }
    }

    EmsStatus = EmsStatusRecord{};
    ems_may_lack = 0;
    EmsStatus.config.raw_page_paragraphs = standard_page_paragraphs;
    EmsStatus.max_handles = ems_handles_max;

    if (!ems_query_status())
        return;
    ems_status_lines();
    ems_handle_list();
}
