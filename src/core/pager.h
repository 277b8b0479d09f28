// Paged console output: the page operations over PagerState (core/records.h),
// the prompts and the console's device mode for the run.
#pragma once
#include <stdint.h>
#include "core/records.h"

void new_line();
void form_feed();
// Fills the page with empty lines up to its last line. Inlined at each
// caller: a call of its own makes the packed ZEPLOD.EXE 10 bytes larger.
__attribute__((always_inline)) inline void pad_page()
{
    while (PagerState.line_count <= PagerState.page_length)
        new_line();
}
void page_break(const char* title);
void page_break(const char* title, const char* more);
void page_header();
// The program's version and date as the page header and the help show them:
// "2.71, Spring 94".
void out_version_and_date();
uint8_t wait_key();
void setup_output();

// Page geometry from the BIOS data area (screen columns and page length).
void compute_page_geometry();
