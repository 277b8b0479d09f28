// Paged console output: the pager record, its page operations and the text
// helpers that build fixed-width fields.
#pragma once
#include <cstdint>
#include "app/short_text.h"

struct PagerStateRecord {
    uint8_t line_count;      // number of the next line on the page, wraps at 256
    uint8_t page_number;     // number the next page header shows
    uint16_t page_length;    // lines per page, 24..59, or 55 with /L
    uint16_t screen_columns; // BIOS text columns
    uint8_t stdout_info;     // device-information byte of handle 1 at start
    uint8_t redirected;      // standard output is not the console
    uint8_t pausing;         // page breaks are made (cleared by /N)
    uint8_t long_pages;      // /L
    uint8_t no_conversion;   // /C
};
extern PagerStateRecord PagerState;

void new_line();
void form_feed();
void page_break(const char* title);
void page_header();
uint8_t wait_key();
void setup_output();
void restore_output();
uint16_t query_device_info(uint16_t handle);
void set_device_info(uint16_t handle, bool raw);

// Page geometry from the BIOS data area (screen columns and page length).
void compute_page_geometry();

ShortText<4> hex_word(uint16_t value);
ShortText<2> bcd_byte(uint8_t value);
ShortText<255> blanks(uint8_t count);
ShortText<11> decimal_text(int32_t value);
