#include "formats/MbcsText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The folded comparison and hash agree with MbsUpper on every pair: ASCII letters
// fold, the byte after a lead byte never does, a lead byte at the very end is a byte
// of its own, and texts of other lengths never match.
TEST(MbcsTextTest, FoldedComparisonAndHashAgreeWithMbsUpper) {
    const std::vector<std::string> texts = {
        "",          "data\\",     "DATA\\",     "Data\\x",    "data\\X",   "\x81" "a",
        "\x81" "A",  "a\x81",      "A\x81",      "\xfe" "zz",  "\xfe" "zZ", "\xfe" "Zz",
        "ab\x81" "c", "AB\x81" "c", "AB\x81" "C", std::string("a\0b", 3), std::string("A\0B", 3),
    };
    for (const std::string& a : texts) {
        for (const std::string& b : texts) {
            SCOPED_TRACE(testing::PrintToString(a) + " / " + testing::PrintToString(b));
            const bool same = MbsUpper(a) == MbsUpper(b);
            EXPECT_EQ(MbsUpperEqual(a, b), same);
            if (same) {
                EXPECT_EQ(MbsUpperHash(a), MbsUpperHash(b));
            }
        }
    }
    EXPECT_NE(MbsUpperHash("ab"), MbsUpperHash("ba"));
    EXPECT_NE(MbsUpperHash("b", MbsUpperHash("a")), MbsUpperHash("a", MbsUpperHash("b")));
}

}  // namespace
