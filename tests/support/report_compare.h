// Comparing whole reports byte for byte; a difference is shown as the first
// differing line with its control characters made visible.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

// The bytes with CR, LF, FF, BEL and other control or high bytes written as
// <CR>, <LF>, <FF>, <BEL>, <1B>.
std::string visible_bytes(const std::string& bytes);

// Success when equal; otherwise the number of the first differing line
// (lines end after LF), that line from both sides and the lengths.
::testing::AssertionResult same_report(const std::string& expected, const std::string& actual);

#define EXPECT_SAME_REPORT(expected, actual) EXPECT_TRUE(same_report((expected), (actual)))

// A file under tests/ (the golden reports and fixtures), read whole.
std::string read_test_file(const std::string& relative_path);

// The committed captures named in tests/captures/captures.list: the first word
// of each line that is not a comment.
std::vector<std::string> committed_captures();
