#include "platform/os/NoCase.h"

#include <gtest/gtest.h>

namespace {

// Only ASCII letters have a case; every other byte, the publisher's 8-bit letters
// included, compares exactly.
TEST(NoCaseTest, OnlyAsciiLettersIgnoreTheirCase) {
    struct Row {
        const char* a;
        const char* b;
        bool equal;
    } rows[] = {
        {"DATA01.PAK", "data01.pak", true},
        {"Orvix.exe", "ORVIX.EXE", true},
        {"", "", true},
        {"DATA01.PAK", "/data01.pak", false},  // lengths differ
        {"\xC4", "\xE4", false},                // a Latin-1 letter pair: not ASCII
        {"[", "{", false},                      // 0x5B and 0x7B are 0x20 apart but no letters
        {"@", "`", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(os::EqualNoCase(row.a, row.b), row.equal) << row.a << " / " << row.b;
        EXPECT_EQ(os::EqualNoCase(row.b, row.a), row.equal) << row.b << " / " << row.a;
    }
    EXPECT_EQ(os::AsciiUpper('z'), 'Z');
    EXPECT_EQ(os::AsciiUpper('{'), '{');
    EXPECT_EQ(os::AsciiLower('A'), 'a');
    EXPECT_EQ(os::AsciiLower('\xC4'), '\xC4');
}

}  // namespace
