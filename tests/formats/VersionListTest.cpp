/*
 * Feeds texts and files to CVersionList and compares the path and digest pairs it reads, in order,
 * with expected ones or with those from another way in: Parse for text in memory, Load for a file,
 * and the static Scan, which hands the pairs to a callback. The tests also fix how FindDigest
 * matches a path and what a list over the size cap leaves behind.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/VersionList.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::CTempDir;
using testing_support::WriteText;

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Copies the pairs to plain strings in list order, duplicates included, so that two lists compare
// with ==.
Pairs PairsOf(const CVersionList& list) {
    Pairs out;
    for (const auto& p : list.Pairs()) out.emplace_back(p.m_strPath, p.m_strDigest);
    return out;
}

TEST(VersionListTest, LinesAndPairsAsACLineReaderSeesThem) {
    // A line gives at most 1023 characters, what a 1024-byte C buffer holds beside its NUL.
    // longLine has 1101, so the last 78 are dropped rather than read as the next line.
    const std::string longLine = "\\" + std::string(1100, 'x');
    const std::string cut = longLine.substr(0, 1023);
    const std::string full = "\\" + std::string(1022, 'y');  // exactly 1023 characters
    struct Row {
        const char* name;
        std::string text;
        Pairs pairs;
    };
    // A carriage return goes only when it stands right before a line feed. A NUL ends the text of
    // its line, and what follows is skipped up to the line feed, so \a, NUL, zz reads as \a. The
    // lengths 10 and 6 keep the embedded NULs in the strings.
    const Row rows[] = {
        {"empty text", "", {}},
        {"plain", "\\a.dat\nd1\n\\b.dat\nd2\n", {{"\\a.dat", "d1"}, {"\\b.dat", "d2"}}},
        {"carriage returns", "\\a.dat\r\nd1\r\n", {{"\\a.dat", "d1"}}},
        {"only the last carriage return goes", "\\a\r\r\nd\r\n", {{"\\a\r", "d"}}},
        {"no final line feed", "\\a.dat\nd1", {{"\\a.dat", "d1"}}},
        {"carriage return at the very end stays", "\\a.dat\nd1\r", {{"\\a.dat", "d1\r"}}},
        {"path without digest", "\\a.dat\nd1\n\\b.dat\n", {{"\\a.dat", "d1"}, {"\\b.dat", ""}}},
        {"empty path line ends the list", "\\a\nd1\n\nd2\n\\b\nd3\n", {{"\\a", "d1"}}},
        {"empty digest line does not", "\\a\n\n\\b\nd\n", {{"\\a", ""}, {"\\b", "d"}}},
        {"path line without backslash is a pair",
         "a.dat\nd1\n\\b\nd2\n",
         {{"a.dat", "d1"}, {"\\b", "d2"}}},
        {"NUL ends a line early", std::string("\\a\0zz\nd\0q\n", 10), {{"\\a", "d"}}},
        {"NUL first is an empty line", std::string("\0\\a\nd\n", 6), {}},
        {"long line counts 1023 characters", longLine + "\nd\n", {{cut, "d"}}},
        {"1023 characters and a carriage return", full + "\r\nd\n", {{full, "d"}}},
    };
    for (const Row& row : rows) {
        CVersionList list;
        EXPECT_TRUE(list.Parse(row.text)) << row.name;
        EXPECT_EQ(PairsOf(list), row.pairs) << row.name;
    }
}

TEST(VersionListTest, FirstPairOfAPathWinsAndMatchingIsExact) {
    CVersionList list;
    list.Parse("\\data\\a.dat\nfirst\n\\data\\a.dat\nsecond\n\\DATA\\b.dat\nthird\n");
    ASSERT_TRUE(list.FindDigest("\\data\\a.dat"));
    EXPECT_EQ(*list.FindDigest("\\data\\a.dat"), "first");
    EXPECT_FALSE(list.FindDigest("\\data\\b.dat"));  // letter case counts
    EXPECT_FALSE(list.FindDigest("data\\a.dat"));
    EXPECT_FALSE(list.FindDigest("first"));  // digest lines are not paths
}

TEST(VersionListTest, FileReadsAsTheSameTextInMemory) {
    CTempDir dir;
    // Far more than one read block, with carriage returns at block edges somewhere.
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "\\data\\file" + std::to_string(i) + ".dat\r\n" + std::to_string(i * 7) + "\r\n";
    WriteText(dir / "list.vck", text);
    CVersionList fromFile, fromText;
    // The file was written as list.vck, so this load also shows that the letter case of the name
    // does not matter.
    ASSERT_TRUE(fromFile.Load(dir.Path() + "LIST.VCK"));
    fromText.Parse(text);
    EXPECT_EQ(PairsOf(fromFile), PairsOf(fromText));
    EXPECT_EQ(fromFile.Pairs().size(), 20000u);
    ASSERT_TRUE(fromFile.FindDigest("\\data\\file19999.dat"));
    EXPECT_EQ(*fromFile.FindDigest("\\data\\file19999.dat"), std::to_string(19999 * 7));

    // Scanning gives the same pairs without keeping them.
    Pairs scanned;
    // Starts as true so that the check below shows Scan clearing it on success.
    bool tooLarge = true;
    EXPECT_TRUE(CVersionList::Scan(
        dir / "list.vck",
        [&](std::string_view path, std::string_view digest) { scanned.emplace_back(path, digest); },
        &tooLarge));
    EXPECT_FALSE(tooLarge);
    EXPECT_EQ(scanned, PairsOf(fromText));

    CVersionList missing;
    EXPECT_FALSE(missing.Load(dir / "none.vck"));
    EXPECT_FALSE(missing.TooLarge());
    EXPECT_FALSE(missing.Load(dir.Path()));  // a folder is no list
}

TEST(VersionListTest, ListBeyondTheCapIsRefusedWhole) {
    std::string text;
    text.reserve((CVersionList::kMaxPairs + 1) * 4);
    // The <= makes one pair more than the cap, each pair taking 4 bytes.
    for (size_t i = 0; i <= CVersionList::kMaxPairs; ++i) text += "a\nb\n";
    CVersionList list;
    EXPECT_FALSE(list.Parse(text));
    EXPECT_TRUE(list.TooLarge());
    EXPECT_TRUE(list.Pairs().empty());

    CTempDir dir;
    WriteText(dir / "big.vck", text);
    bool tooLarge = false;
    EXPECT_FALSE(CVersionList::Scan(dir / "big.vck", [](std::string_view, std::string_view) {},
                                    &tooLarge));
    EXPECT_TRUE(tooLarge);

    text.resize(text.size() - 4);  // exactly at the cap
    // The same list that refused the larger text takes this one, so an earlier refusal does not
    // stick.
    EXPECT_TRUE(list.Parse(text));
    EXPECT_EQ(list.Pairs().size(), CVersionList::kMaxPairs);
}

}  // namespace
