/*
 * Runs sample path texts through IsSafeServerPath and compares the messages RefusedPathMessage
 * builds from refused ones.
 */
#include <gtest/gtest.h>

#include <string>

#include "formats/ServerPath.h"

namespace {

TEST(ServerPathTest, RefusesEveryWayOutOfTheFolder) {
    struct Row {
        std::string path;
        bool safe;
    };
    // A ".." part is refused even where the path would stay inside the folder, as in data/../x,
    // while dots within a longer name pass, as in a..b. Both kinds of slash separate parts.
    const Row rows[] = {
        {"", true},
        {"map01.dat", true},
        {"data\\map01.dat", true},
        {"data/sub\\map01.dat", true},
        {"data\\", true},
        {"...\\x", true},
        {"a..b\\c..", true},
        {".\\x", true},
        {"..", false},
        {"..\\x", false},
        {"../x", false},
        {"data\\..\\..\\x", false},
        {"data/../x", false},
        {"data\\..", false},
        {"data\\../x", false},
        {"\\x", false},
        {"/etc/passwd", false},
        {"\\\\server\\share\\x", false},
        {"C:\\x", false},
        {"c:x", false},
        {"z:", false},
        {std::string("a\0b", 3), false},
        {std::string("data\\x.dat\0", 11), false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(IsSafeServerPath(row.path), row.safe) << RefusedPathMessage(row.path);
}

TEST(ServerPathTest, MessageShowsThePathWithControlBytesEscaped) {
    EXPECT_EQ(RefusedPathMessage("..\\x"), "Refused File Path\n..\\x");
    // The length 4 keeps the NUL inside the string; NUL and line feed then show as \x00 and \x0A.
    EXPECT_EQ(RefusedPathMessage(std::string("a\0\nb", 4)), "Refused File Path\na\\x00\\x0Ab");
}

}  // namespace
