// The program's name, version and date as the page header and the help show them.
#pragma once

constexpr char program_version[] = "2.71";
constexpr char program_date[] = "Spring 94";
