// The text table: its items, the dialog item's split of its stored text, and loads
// that fail without changing the table.
#include <gtest/gtest.h>

#include <string>

#include "formats/Archive.h"
#include "formats/ImgListManager.h"
#include "formats/ImgPakList.h"
#include "formats/ItemDialogList.h"
#include "formats/ItemTextList.h"
#include "formats/TextListManager.h"
#include "tests/formats/ArchiveBytes.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::CBytes;
using testing_support::WriteText;

// The head is 20 bytes: one length byte, the 15 characters of the name and a 32-bit count.
CBytes TableHead(uint32_t texts) {
    return CBytes().S("ZtMsgList Table").D(texts);
}

// Appends one item's fields in their stored order and returns the same b, so a call changes the
// table passed in and can wrap a chain of other appends.
CBytes& TextFields(CBytes& b, uint32_t category, uint32_t number, uint32_t index,
                   const std::string& text) {
    return b.D(category).D(number).D(index).S(text);
}

class TextListManagerTest : public ::testing::Test {
protected:
    // m_dir has to stay above m_path: members are initialized in declaration order, and m_path is
    // built from the folder.
    testing_support::CTempDir m_dir;
    std::string m_path = m_dir / "textlist.mst";
};

TEST_F(TextListManagerTest, EmptyTableAndMissingFile) {
    WriteText(m_path, TableHead(0).W(0));
    CTextListManager table;
    EXPECT_TRUE(table.Load(m_path));
    EXPECT_EQ(table.GetCount(), 0u);
    EXPECT_FALSE(table.Load(m_dir / "missing.mst"));
    EXPECT_FALSE(table.Load(m_dir.Path()));
}

TEST_F(TextListManagerTest, DialogItemSplitsItsStoredText) {
    // The category splits by 100, rounding toward zero: 312 gives 3 and 12, -250 gives -2 and -50.
    // The first semicolon ends the date, the second ends the title, and later ones belong to the
    // body. With one semicolon the rest is all body, and with none the whole text is.
    struct Row {
        int32_t category;
        std::string text;
        int32_t major, minor;
        // Date numbers keep only their low bits: month 300 becomes 44 (300 - 256), and a lone 2005
        // is taken as the day, 0x7D5 cut to 0xD5. In -3-4-5 the year is the empty part before the
        // first dash, so 3 is the month.
        uint16_t year;
        uint8_t month, day;
        std::string title, body;
    } rows[] = {
        {312, "2005-1-1;N;B", 3, 12, 2005, 1, 1, "N", "B"},
        {312, "no separator", 3, 12, 0, 0, 0, "", "no separator"},
        {5, " \t2005-1-1;N;B", 0, 5, 2005, 1, 1, "N", "B"},
        {1, "2007-13-300;Title;Body;more", 0, 1, 2007, 13, 44, "Title", "Body;more"},
        {1, ";  Title;Body", 0, 1, 0, 0, 0, "Title", "Body"},
        {1, "2005;T;B", 0, 1, 0, 0, 0xD5, "T", "B"},
        {1, "70000-x-;T", 0, 1, 70000 & 0xFFFF, 0, 0, "", "T"},
        {1, "99999999999999999999999-1-1;T;B", 0, 1, 0xFFFF, 1, 1, "T", "B"},
        {-250, "-3-4-5;T;B", -2, -50, 0, 3, 4, "T", "B"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        CBytes b = TableHead(1).W(1).S("J00001_0");
        TextFields(b.NewClass("CItemDialogList"), static_cast<uint32_t>(row.category), 1, 0,
                   row.text);
        WriteText(m_path, b);
        CTextListManager table;
        ASSERT_TRUE(table.Load(m_path));
        auto* item = dynamic_cast<CItemDialogList*>(table.Lookup("J00001_0"));
        ASSERT_NE(item, nullptr);
        // Loading leaves 9 in place of the stored category once that is split, and the key
        // follows: J is the letter 9 places after A.
        EXPECT_EQ(item->m_dwCategory, 9u);
        EXPECT_EQ(item->GetKey(), "J00001_0");
        EXPECT_EQ(item->m_nMajorKind, row.major);
        EXPECT_EQ(item->m_nMinorKind, row.minor);
        EXPECT_EQ(item->m_wYear, row.year);
        EXPECT_EQ(item->m_byMonth, row.month);
        EXPECT_EQ(item->m_byDay, row.day);
        EXPECT_EQ(item->m_strTitle, row.title);
        EXPECT_EQ(item->m_strText, row.body);
    }
}

TEST_F(TextListManagerTest, WrittenTableReadsBack) {
    CTextListManager table;
    auto text = std::make_shared<CItemTextList>();
    text->m_dwCategory = 0;
    text->m_dwNumber = 12;
    text->m_dwIndex = 3;
    text->m_strText = "Connecting";
    EXPECT_EQ(text->GetKey(), "A00012_3");
    table.SetAt(text->GetKey(), text);
    auto pak = std::make_shared<CImgPakList>();
    pak->m_strText1 = "ui\\main.pak";
    pak->m_strText2 = "Btn\x81z";  // the byte after a double-byte lead keeps its case
    pak->m_wValue = 3;
    auto images = std::make_shared<CImgListManager>();
    images->m_strName = "images";
    images->m_list = {pak, nullptr};
    table.SetAt("images", images);

    std::string bytes;
    {
        CArchive ar(&bytes);
        // Serialize also puts the upper case into the pak it writes, so the source object changes,
        // as checked below.
        table.Serialize(ar);
        ASSERT_TRUE(ar.Close());
    }
    EXPECT_EQ(bytes.substr(0, 20), TableHead(2).Str());
    EXPECT_EQ(pak->m_strText1, "UI\\MAIN.PAK");
    EXPECT_EQ(pak->m_strText2, "BTN\x81z");
    WriteText(m_path, bytes);

    CTextListManager back;
    ASSERT_TRUE(back.Load(m_path));
    ASSERT_EQ(back.GetCount(), 2u);
    auto* readText = dynamic_cast<CItemTextList*>(back.Lookup("A00012_3"));
    ASSERT_NE(readText, nullptr);
    EXPECT_EQ(readText->m_strText, "Connecting");
    auto* readImages = dynamic_cast<CImgListManager*>(back.Lookup("images"));
    ASSERT_NE(readImages, nullptr);
    EXPECT_EQ(readImages->m_strName, "images");
    ASSERT_EQ(readImages->m_list.size(), 2u);
    auto* readPak = dynamic_cast<CImgPakList*>(readImages->m_list[0].get());
    ASSERT_NE(readPak, nullptr);
    EXPECT_EQ(readPak->m_strText2, "BTN\x81z");
    EXPECT_EQ(readPak->m_wValue, 3);
    EXPECT_EQ(readImages->m_list[1], nullptr);
}

TEST_F(TextListManagerTest, LaterEqualKeyReplacesTheEarlier) {
    CBytes b = TableHead(2).W(2);
    TextFields(b.S("A00001_0").NewClass("CItemTextList"), 0, 1, 0, "first");
    // 0x8001 refers back to the first class named in the archive instead of naming it again, so
    // this is a CItemTextList too.
    TextFields(b.S("A00001_0").W(0x8001), 0, 1, 0, "second");
    WriteText(m_path, b);
    CTextListManager table;
    ASSERT_TRUE(table.Load(m_path));
    ASSERT_EQ(table.GetCount(), 1u);
    EXPECT_EQ(dynamic_cast<CItemTextList&>(*table.Lookup("A00001_0")).m_strText, "second");
}

TEST_F(TextListManagerTest, FailedLoadsChangeNothing) {
    CBytes good = TableHead(2).W(2);
    TextFields(good.S("A00001_0").NewClass("CItemTextList"), 0, 1, 0, "replacement");
    TextFields(good.S("B00002_0").W(0x8001), 1, 2, 0, "two");

    // The old entry has the same key as good's first item, so a load that filled the table while
    // still reading would replace it and fail the pointer check.
    auto check = [&](const std::string& bytes) {
        WriteText(m_path, bytes);
        CTextListManager table;
        auto old = std::make_shared<CItemTextList>();
        old->m_strText = "old";
        table.SetAt("A00001_0", old);
        EXPECT_FALSE(table.Load(m_path));
        ASSERT_EQ(table.GetCount(), 1u);
        EXPECT_EQ(table.Lookup("A00001_0"), old.get());
        EXPECT_EQ(old->m_strText, "old");
    };
    // Cuts good at each length from 0 to one byte short of whole, so the end falls inside the
    // head, the counts, the class tags and the fields.
    for (size_t length = 0; length < good.Str().size(); ++length) {
        SCOPED_TRACE(length);
        check(good.Str().substr(0, length));
    }
    // Neither table is cut short: the first differs in the 2 given to NewClass, the second in its
    // class name.
    check(TextFields(TableHead(1).W(1).S("A00001_0").NewClass("CItemTextList", 2), 0, 1, 0, "x"));
    check(TextFields(TableHead(1).W(1).S("A00001_0").NewClass("CNoText"), 0, 1, 0, "x"));

    // The whole of good loads, which shows that the cuts made the loads above fail and not its
    // contents.
    CTextListManager table;
    WriteText(m_path, good);
    EXPECT_TRUE(table.Load(m_path));
    EXPECT_EQ(table.GetCount(), 2u);
}

}  // namespace
