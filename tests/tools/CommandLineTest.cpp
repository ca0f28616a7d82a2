/*
 * Pins down how CCommandLine sorts arguments into positionals, option values and a help request,
 * which usage it refuses and with what message, and which numbers ParseUnsigned accepts. Parse is
 * given the arguments without a program name, the option names that are known and, optionally,
 * those that may repeat; the accessors are then read from the same object.
 */
#include <gtest/gtest.h>

#include "tools/pack/CommandLine.h"

namespace pack {
namespace {

TEST(CommandLine, ParsesPositionalsAndOptionsInAnyOrder) {
    CCommandLine line;
    // Both ways of giving a value appear here, and after the bare "--" even "--c" is a positional.
    ASSERT_TRUE(line.Parse({"a.exe", "--out", "list.vck", "b.dll", "--time=12", "--", "--c"},
                           {"out", "time"}));
    EXPECT_EQ(line.Positionals(), (std::vector<std::string>{"a.exe", "b.dll", "--c"}));
    EXPECT_EQ(line.Value("out"), "list.vck");
    EXPECT_EQ(line.Value("time"), "12");
    EXPECT_FALSE(line.Value("package-size"));
    EXPECT_FALSE(line.HelpRequested());
}

TEST(CommandLine, RefusesBadUsage) {
    struct Row {
        std::vector<std::string> args;
        const char* error;
    };
    // Only "out" is known to these calls. The last row mixes the two spellings, which must count
    // as the same option.
    const Row rows[] = {
        {{"--size", "1"}, "unknown option '--size'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--out"}, "option '--out' needs a value"},
        {{"--out", "a", "--out=b"}, "option '--out' given twice"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.error);
        // A new object for each row keeps an earlier error from satisfying the comparison.
        CCommandLine line;
        EXPECT_FALSE(line.Parse(row.args, {"out"}));
        EXPECT_EQ(line.Error(), row.error);
    }
}

// Only the options a command lets repeat may be given twice; the others still refuse it.
TEST(CommandLine, RepeatedOptionsKeepEveryValueInOrder) {
    CCommandLine line;
    ASSERT_TRUE(
        line.Parse({"--list", "b.ini", "--out", "x", "--list=a.ini"}, {"list", "out"}, {"list"}));
    EXPECT_EQ(line.Values("list"), (std::vector<std::string>{"b.ini", "a.ini"}));
    // For a repeated option, Value gives the first one on the line.
    EXPECT_EQ(line.Value("list"), "b.ini");
    EXPECT_EQ(line.Values("out"), std::vector<std::string>{"x"});
    EXPECT_TRUE(line.Values("missing").empty());

    CCommandLine twice;
    EXPECT_FALSE(
        twice.Parse({"--list", "a", "--out", "x", "--out", "y"}, {"list", "out"}, {"list"}));
    EXPECT_EQ(twice.Error(), "option '--out' given twice");
}

TEST(CommandLine, HelpAndTheSingleDash) {
    CCommandLine line;
    // "-h" is recognised although no option names are passed, and a lone "-" is an ordinary
    // positional.
    ASSERT_TRUE(line.Parse({"-", "-h"}, {}));
    EXPECT_TRUE(line.HelpRequested());
    EXPECT_EQ(line.Positionals(), std::vector<std::string>{"-"});
}

TEST(CommandLine, ParseUnsignedTakesDigitsUpToTheLimit) {
    struct Row {
        const char* text;
        uint64_t max;
        bool ok;
        uint64_t value;
    };
    // 18446744073709551616 is one more than 64 bits hold and would wrap to 0, so overflow has to
    // be noticed while the digits are read. The last rows rule out signs, exponents and leading
    // spaces.
    const Row rows[] = {
        {"0", 10, true, 0},
        {"4294967295", 0xFFFFFFFF, true, 0xFFFFFFFF},
        {"4294967296", 0xFFFFFFFF, false, 0},
        {"18446744073709551616", UINT64_MAX, false, 0},
        {"", 10, false, 0},
        {"-1", 10, false, 0},
        {"1e3", 10000, false, 0},
        {" 5", 10, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // No row expects 12345, so a success that leaves the output unwritten fails. After a
        // refusal the value is not examined.
        uint64_t value = 12345;
        EXPECT_EQ(ParseUnsigned(row.text, row.max, value), row.ok);
        if (row.ok) {
            EXPECT_EQ(value, row.value);
        }
    }
}

}  // namespace
}  // namespace pack
