// Paged console output: page geometry from the BIOS data area, the console's
// device mode for the run, page breaks with the " - More - " prompt or with
// padding and a form feed, the map's page header and the key waits.
#include "core/pager.h"
#include "core/identity.h"
#include "core/output.h"
#include "core/records.h"
#include "layout/bios_data.h"
#include "platform/call_int.h"
#include "platform/exit_codes.h"
#include "platform/machine.h"

constexpr uint8_t device_is_char = 0x80;
constexpr uint8_t device_is_console_out = 0x02;
constexpr uint8_t title_max_chars = 80;
constexpr uint8_t key_escape = 0x1B;
constexpr uint8_t key_ctrl_c = 0x03;

// Lines per page from the BIOS: its row count, or else the video buffer
// size over the bytes of one screen line; anything out of range gives 24.
// The platform may know the screen's height better.
void compute_page_geometry()
{
    PagerState.screen_columns = machine_word(bios_data_segment, bios_screen_columns_offset);
    uint16_t length = machine_byte(bios_data_segment, bios_screen_rows_offset);
    if (length < 24 || length > 50) {
        uint16_t line_bytes = static_cast<uint16_t>(2 * PagerState.screen_columns);
        // With no columns reported there is nothing to divide by; 24 is what
        // an out-of-range result gives too.
        length = line_bytes == 0
            ? 24
            : static_cast<uint16_t>(machine_word(bios_data_segment, bios_regen_bytes_offset) / line_bytes - 1);
    }
    if (length < 24 || length > 59)
        length = 24;
    // A screen whose height the platform knows better (a terminal under the
    // Linux command; never on DOS) gives its own: one line less for the
    // prompt, and room for at least the page header and one row.
    const uint16_t rows = machine_console_rows();
    if (rows != 0)
        length = rows > 5 ? static_cast<uint16_t>(rows - 1) : 4;
    PagerState.page_length = length;
}

void setup_output()
{
    PagerState.stdout_info = static_cast<uint8_t>(query_device_info(stdout_handle));
    constexpr uint8_t console = device_is_char | device_is_console_out;
    PagerState.redirected = (PagerState.stdout_info & console) != console;
    if (PagerState.long_pages)
        PagerState.page_length = 55;
    set_device_info(stdout_handle, true);
    out_restore_on_failure(true);
}

void new_line()
{
    out_line_end();
    ++PagerState.line_count;
}

void form_feed()
{
    out_text("\r\f");
    new_line();
}

// Writes `text`, cut to `room` characters; returns the room left after it.
__attribute__((noinline)) static uint8_t out_cut(const char* text, uint8_t room)
{
    uint8_t length = 0;
    while (text[length] && length < room)
        ++length;
    out_run(text, length);
    return static_cast<uint8_t>(room - length);
}

// Ends the page: on a file or printer by padding it with empty lines and a
// form feed; on the console by a prompt, followed by the title of what comes
// next (`title`, then `more`, cut to 80 characters together), that waits for
// a key and is then overwritten with blanks, leaving the cursor at the start
// of its line.
void page_break(const char* title, const char* more)
{
    if (PagerState.redirected) {
        pad_page();
        form_feed();
    } else {
        out_text("\r - More - ");
        out_cut(more, out_cut(title, title_max_chars));
        out_flush();
        wait_key();
        out_char('\r');
        out_text("", static_cast<uint8_t>(PagerState.screen_columns));  // the prompt blanked
        out_char('\r');
    }
    PagerState.line_count = 1;
}

// Not inlined: each caller would pass the empty second part itself.
__attribute__((noinline)) void page_break(const char* title)
{
    page_break(title, "");
}

void out_version_and_date()
{
    out_text(program_version);
    out_text(", ");
    out_text(program_date);
}

void page_header()
{
    out_text("  MCB     Owner    Size    Parent  (ZepLod v ");
    out_version_and_date();
    out_text(") - Page ");
    out_decimal(PagerState.page_number);
    out_text("\r\nSegment  Segment  Bytes   Segment     Type       Owner Name - Cmd Line\r\n"
             "-------  ------- -------  ------- -------------  ----------------------\r\n");
    PagerState.line_count = static_cast<uint8_t>(PagerState.line_count + 3);
    ++PagerState.page_number;
}

// Discards keys typed ahead, then waits for one key. Esc and Ctrl-C (and
// Ctrl-Break where DOS hands it on as a Ctrl-C) end the run at once: the
// line is ended and the console's mode given back; the probe has restored
// everything else it touched. An extended key comes as a zero and a second
// code, which may be 1Bh (Alt-]) or 03h (Ctrl-2): it goes on like any other
// key. Neither DOS call checks for Ctrl-C itself.
uint8_t wait_key()
{
    while (!(call_int(0x21, 0x0600, 0, 0xFF).flags & zero_flag)) {
    }
    uint8_t extended = 0;
    uint8_t key;
    do {
        key = call_int(0x21, 0x0700).al;
    } while (key == 0 && extended++ == 0);
    if (extended || (key != key_escape && key != key_ctrl_c))
        return key;
    out_line_end();
    out_end_run(exit_ok);
}
