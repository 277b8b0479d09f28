// The program's version and date as the page header and the help show them.
// The build reads the version from here for the package and `zeplod
// --version` (as MAJOR.MINOR.0): it is written nowhere else.
#pragma once

constexpr char program_version[] = "2.71";
constexpr char program_date[] = "Spring 94";
