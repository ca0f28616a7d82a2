// The archive encoding byte by byte: prefixes, tags, numbering, buffering, and the
// reader's refusals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "formats/Archive.h"
#include "formats/ClassRegistry.h"
#include "formats/FileItem.h"
#include "formats/ImgListManager.h"
#include "formats/ImgPakList.h"
#include "formats/ItemTextList.h"
#include "formats/ObList.h"
#include "tests/formats/ArchiveBytes.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::CBytes;
using ObjectList = std::vector<std::shared_ptr<CObject>>;

// Gives at most `count` leading bytes as upper-case pairs with single spaces, so {0x01, 0x80}
// becomes "01 80". A shorter string simply ends early, so a caller may pass a generous limit such
// as 64 to mean the whole string.
std::string Hex(const std::string& bytes, size_t count) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < count && i < bytes.size(); ++i) {
        // Where char is signed, a byte of 0x80 or more would be negative, and the shift below
        // would index before the start of `digits`.
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (i) out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

TEST(ClassRegistry, HoldsTheNineClasses) {
    struct Row {
        const char* name;
        const char* base;
    } rows[] = {
        {"CFileItem", "CObject"},
        {"CCompressItem", "CObject"},
        {"CFileManager", "CObList"},
        {"CCompressList", "CObList"},
        {"CItemTextList", "CObject"},
        {"CItemDialogList", "CItemTextList"},
        {"CTextListManager", "CMapStringToOb"},
        {"CImgPakList", "CObject"},
        {"CImgListManager", "CObList"},
    };
    // The lookups below go by name, so the registry is filled first.
    CClassRegistry::AfxClassInit();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CRuntimeClass* cls = CClassRegistry::Find(row.name);
        ASSERT_NE(cls, nullptr);
        EXPECT_STREQ(cls->m_lpszClassName, row.name);
        EXPECT_EQ(cls->m_wSchema, 1);
        ASSERT_NE(cls->m_pBaseClass, nullptr);
        EXPECT_STREQ(cls->m_pBaseClass->m_lpszClassName, row.base);
        std::shared_ptr<CObject> object = cls->CreateObject();
        ASSERT_NE(object, nullptr);
        // Compares descriptor addresses, not names: the object must report the very descriptor
        // that created it.
        EXPECT_EQ(object->GetRuntimeClass(), cls);
    }
    // CObject is the base of several rows, yet it cannot be found by name. The next check shows
    // that lookup minds letter case.
    EXPECT_EQ(CClassRegistry::Find("CObject"), nullptr);
    EXPECT_EQ(CClassRegistry::Find("cfileitem"), nullptr);
    // A second class may not take a registered name.
    static const CRuntimeClass impostor = {"CFileItem", 1, &CObject::classCObject, nullptr};
    EXPECT_FALSE(CClassRegistry::Register(&impostor));
    // The refused registration must also leave the first holder of the name in place.
    EXPECT_EQ(CClassRegistry::Find("CFileItem"), RUNTIME_CLASS(CFileItem));
}

// Takes the lengths on both sides of each change of prefix form. 254 still fits one byte, 255
// needs FF and a word, and 65533 is the last length in that form. 65534 is 0xFFFE, a word the
// reader refuses as the mark of 16-bit characters, so it moves on to the dword form.
TEST(ArchiveStrings, LengthPrefixesAtTheirBoundaries) {
    struct Row {
        size_t length;
        const char* prefix;
    } rows[] = {
        {0, "00"},
        {254, "FE"},
        {255, "FF FF 00"},
        {65533, "FF FD FF"},
        {65534, "FF FF FF FE FF 00 00"},
        {70000, "FF FF FF 70 11 01 00"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.length);
        std::string text(row.length, 'x');
        std::string bytes;
        {
            CArchive ar(&bytes);
            ar.WriteString(text);
            ASSERT_TRUE(ar.Close());
        }
        // A prefix of n bytes is written as 3n - 1 characters, so "FF FF 00" has 8 characters and
        // gives (8 + 1) / 3 = 3.
        size_t prefixBytes = (std::string(row.prefix).size() + 1) / 3;
        EXPECT_EQ(Hex(bytes, prefixBytes), row.prefix);
        EXPECT_EQ(bytes.size(), prefixBytes + row.length);

        CArchive in(bytes);
        EXPECT_EQ(in.ReadString(), text);
        EXPECT_FALSE(in.Failed());
        EXPECT_EQ(in.Remaining(), 0u);
    }
}

// Each stream promises more than it holds or is of a kind the reader does not take: length 5
// before four bytes, 300 before 299, 0xFFFFFFFF before three. The reader must answer with an empty
// string and the failed state, not with the part that was there.
TEST(ArchiveStrings, ReaderRefusesWideAndOverlongStrings) {
    struct Row {
        const char* name;
        std::string bytes;
    } rows[] = {
        {"16-bit characters", CBytes().B(0xFF).W(0xFFFE).B(1).B(0)},
        {"short length past the end", CBytes().B(5).Raw("abcd")},
        {"word length past the end", CBytes().B(0xFF).W(300).Raw(std::string(299, 'a'))},
        {"dword length past the end", CBytes().B(0xFF).W(0xFFFF).D(0xFFFFFFFF).Raw("abc")},
        {"prefix cut off", CBytes().B(0xFF).B(0x10)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CArchive in(row.bytes);
        EXPECT_EQ(in.ReadString(), "");
        EXPECT_TRUE(in.Failed());
        // After the first error nothing more is read.
        EXPECT_EQ(in.ReadByte(), 0);
        // Unread bytes no longer count after a failure; in the first row two bytes still follow
        // the refused prefix.
        EXPECT_EQ(in.Remaining(), 0u);
    }
}

// Counts start with a word, unlike string lengths, which start with a byte. 65534 therefore still
// fits the short form here, and 65535 is the first count to need FFFF and a dword, because FFFF
// itself is the escape.
TEST(ArchiveCounts, PrefixesAndTheirBound) {
    struct Row {
        uint32_t count;
        const char* bytes;
    } rows[] = {
        {0, "00 00"}, {65534, "FE FF"}, {65535, "FF FF FF FF 00 00"}, {70000, "FF FF 70 11 01 00"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.count);
        std::string bytes;
        {
            CArchive ar(&bytes);
            // There is no Close here, so the bytes compared after this scope depend on the
            // archive's destructor having delivered them.
            ar.WriteCount(row.count);
        }
        EXPECT_EQ(Hex(bytes, 16), row.bytes);
        // Read back with room for that many one-byte elements.
        bytes.append(row.count, '\0');
        CArchive in(bytes);
        // The argument is the least number of bytes one element takes. Without the zero bytes
        // appended above, a count of 70000 would be refused as more than the data can hold.
        EXPECT_EQ(in.ReadCount(1), row.count);
        EXPECT_FALSE(in.Failed());
    }
    // A count of more elements than the remaining bytes can hold.
    std::string three = CBytes().W(3).W(0).W(0);
    CArchive in(three);
    // Three elements of two bytes need 6 bytes, but 4 remain after the count. The result is 0, so
    // a caller looping over it does nothing.
    EXPECT_EQ(in.ReadCount(2), 0u);
    EXPECT_TRUE(in.Failed());
}

TEST(ArchivePrimitives, LittleEndianAndTimeZero) {
    std::string bytes;
    {
        CArchive ar(&bytes);
        ar.WriteByte(0xAB);
        ar.WriteWord(0x1234);
        ar.WriteDword(0x89ABCDEF);
        ar.WriteTime(CTime());
        ar.WriteTime(CTime(1187654400));
    }
    // 1187654400 is 0x46CA2B00, hence the final 00 2B CA 46. The four zero bytes before it are the
    // unset time, which must read back as unset.
    EXPECT_EQ(Hex(bytes, 64), "AB 34 12 EF CD AB 89 00 00 00 00 00 2B CA 46");
    CArchive in(bytes);
    EXPECT_EQ(in.ReadByte(), 0xAB);
    EXPECT_EQ(in.ReadWord(), 0x1234);
    EXPECT_EQ(in.ReadDword(), 0x89ABCDEFu);
    EXPECT_FALSE(in.ReadTime().IsSet());
    EXPECT_EQ(in.ReadTime().GetTime(), 1187654400u);
    EXPECT_FALSE(in.Failed());
    // The values above use up all 15 bytes, so this read is the first one past the end.
    in.ReadByte();
    EXPECT_TRUE(in.Failed());
}

// Values that straddle the 4096-byte buffer are completed across the refill and the
// flush, through a real file.
TEST(ArchiveBuffering, ValuesAcrossBufferEndsThroughAFile) {
    testing_support::CTempDir dir;
    std::string path = dir / "values.bin";
    {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        CArchive ar(fd, CArchive::store);
        ar.WriteByte(7);  // everything after it sits one byte off the buffer grid
        for (uint32_t i = 0; i < 5000; ++i) {
            // The product wraps modulo 2^32, which is well defined for unsigned values. The
            // multiplier is odd, so no two rounds share a value and a misplaced read shows up.
            ar.WriteDword(i * 2654435761u);
            // Lengths run from 0 to 299, so both the one-byte prefix and, from 255 on, the FF and
            // word prefix get to fall across a buffer end.
            ar.WriteString(std::string(i % 300, static_cast<char>('a' + i % 26)));
        }
        // Buffered bytes still have to reach the file, so the archive is closed while its
        // descriptor is open.
        ASSERT_TRUE(ar.Close());
        ::close(fd);
    }
    int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    CArchive in(fd, CArchive::load);
    EXPECT_EQ(in.ReadByte(), 7);
    for (uint32_t i = 0; i < 5000; ++i) {
        // ASSERT stops at the first mismatch; once the reader is out of step, the later values
        // would all be noise.
        ASSERT_EQ(in.ReadDword(), i * 2654435761u) << i;
        ASSERT_EQ(in.ReadString(), std::string(i % 300, static_cast<char>('a' + i % 26))) << i;
    }
    EXPECT_FALSE(in.Failed());
    EXPECT_EQ(in.Remaining(), 0u);
    ::close(fd);
}

// The fields of a CItemTextList.
CBytes& TextFields(CBytes& b, uint32_t category, uint32_t number, const char* text) {
    // Appends to the caller's buffer and returns it, so a record is made by passing a buffer whose
    // tag has just been written. The fields take 13 bytes plus the text.
    return b.D(category).D(number).D(0).S(text);
}

// A new class takes the next number and its object the one after. In a word tag, bit 0x8000 marks
// a class number; without it the number names an object already read. 0x7FFF says that a dword
// follows, where bit 0x80000000 plays the same part.
TEST(ArchiveObjects, EveryTagFormReads) {
    CBytes b;
    b.W(6);
    TextFields(b.NewClass("CItemTextList"), 0, 10, "first");  // class 1, object 2
    TextFields(b.W(0x8001), 0, 11, "second");                 // object 3
    TextFields(b.W(0x7FFF).D(0x80000001), 0, 12, "third");    // object 4
    b.W(0x0002);                                              // object 2 again
    b.W(0x7FFF).D(3);                                         // object 3 again
    b.W(0x0000);                                              // null
    ObjectList list;
    CArchive in(b.Str());
    SerializeObList(in, list);
    ASSERT_FALSE(in.Failed()) << in.Error();
    ASSERT_EQ(list.size(), 6u);
    auto* first = dynamic_cast<CItemTextList*>(list[0].get());
    auto* third = dynamic_cast<CItemTextList*>(list[2].get());
    ASSERT_TRUE(first && third);
    EXPECT_EQ(first->m_strText, "first");
    EXPECT_EQ(third->m_dwNumber, 12u);
    // Equal shared pointers mean the same object, so a repeated tag must give back the earlier
    // object and not a copy with equal fields.
    EXPECT_EQ(list[3], list[0]);
    EXPECT_EQ(list[4], list[1]);
    EXPECT_EQ(list[5], nullptr);
}

TEST(ArchiveObjects, ListReadAppendsAfterWhatItHeld) {
    CBytes b;
    TextFields(b.W(1).NewClass("CItemTextList"), 0, 5, "new");
    ObjectList list;
    auto old = std::make_shared<CItemTextList>();
    list.push_back(old);
    CArchive in(b.Str());
    SerializeObList(in, list);
    ASSERT_FALSE(in.Failed());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], old);
    EXPECT_EQ(dynamic_cast<CItemTextList&>(*list[1]).m_strText, "new");
}

// Classes and objects share one numbering; the writer switches to the 0x7FFF form at
// number 0x7FFF, and not before.
TEST(ArchiveObjects, WriterUsesTheLongFormOnlyFromNumber7FFF) {
    ObjectList list;
    // The class takes number 1 and these 0x7FFD objects take 2 to 0x7FFE, the last number a short
    // tag can carry. 0x7FFF is the escape word, so the next class, which gets that very number,
    // must be named in the long form.
    for (int i = 0; i < 0x7FFD; ++i)
        list.push_back(std::make_shared<CItemTextList>());  // 2..0x7FFE
    auto pak1 = std::make_shared<CImgPakList>();            // class 0x7FFF, object 0x8000
    auto pak2 = std::make_shared<CImgPakList>();            // object 0x8001
    list.push_back(pak1);
    list.push_back(pak2);
    list.push_back(list[0x7FFC]);  // number 0x7FFE again
    list.push_back(pak1);          // number 0x8000 again

    std::string bytes;
    {
        CArchive ar(&bytes);
        SerializeObList(ar, list);
        ASSERT_TRUE(ar.Close());
    }
    // 0x7FFD text objects and four more entries make 0x8001, stored low byte first.
    EXPECT_EQ(Hex(bytes, 2), "01 80");  // count 0x8001
    std::string pakFields = CBytes().B(0).B(0).W(0).D(0).D(0);
    // These are the last three records: pak2 under long class number 0x7FFF with its 12 field
    // bytes, the short reference 0x7FFE, and the long reference 0x8000. They are compared from the
    // end, which spares working out where they start.
    std::string tail =
        CBytes().W(0x7FFF).D(0x80007FFF).Raw(pakFields).W(0x7FFE).W(0x7FFF).D(0x8000);
    ASSERT_GT(bytes.size(), tail.size());
    EXPECT_EQ(Hex(bytes.substr(bytes.size() - tail.size()), 64), Hex(tail, 64));
    // The second text object still carries the short class tag.
    std::string textFields = CBytes().D(0).D(0).D(0).B(0);
    // Skips the count (2), the tag, schema and name length (6), the 13 letters of "CItemTextList"
    // and the first object's 13 field bytes, which puts the second record at offset 34.
    size_t second = 2 + 6 + 13 + textFields.size();
    EXPECT_EQ(Hex(bytes.substr(second, 2), 2), "01 80");

    ObjectList back;
    CArchive in(bytes);
    SerializeObList(in, back);
    ASSERT_FALSE(in.Failed()) << in.Error();
    ASSERT_EQ(back.size(), list.size());
    EXPECT_NE(dynamic_cast<CImgPakList*>(back[0x7FFE].get()), nullptr);
    // Index 0x7FFF holds the repeated text object and 0x8000 the repeated pak1, so both must be
    // the same pointers as at their first places.
    EXPECT_EQ(back[0x7FFF], back[0x7FFC]);
    EXPECT_EQ(back[0x8000], back[0x7FFD]);
}

// A chain of `depth` lists, each holding the next; the innermost holds `inner`.
CBytes NestedLists(int depth, const std::string& inner = CBytes().W(0)) {
    CBytes b;
    // Count of the outermost list. The class then takes number 1, and the list at `level` becomes
    // object level + 2.
    b.W(1);
    for (int level = 0; level < depth; ++level) {
        if (level == 0)
            b.NewClass("CImgListManager");
        else
            b.W(0x8001);
        b.S("").D(1);
        // Every list but the innermost states one element. The innermost list's count is left to
        // `inner`, which must therefore begin with a count; the default is a count of 0.
        if (level + 1 < depth) b.W(1);
    }
    b.Raw(inner);
    return b;
}

// Exactly kMaxDepth levels must pass; ReaderRefusals has the matching case one level deeper.
TEST(ArchiveObjects, NestingUpToTheLimitReads) {
    ObjectList list;
    std::string bytes = NestedLists(CArchive::kMaxDepth);
    CArchive in(bytes);
    SerializeObList(in, list);
    EXPECT_FALSE(in.Failed()) << in.Error();
    EXPECT_EQ(list.size(), 1u);
}

TEST(ArchiveObjects, ReaderRefusals) {
    std::string textFields = CBytes().D(0).D(0).D(0).B(0);
    // Two chains of 20; the second one's innermost list holds the first chain again,
    // which would make one ownership chain of 40.
    CBytes twoChains;
    {
        CBytes first = NestedLists(20);
        // Drops the chain's own count of 1 in favour of a count of 2. Its lists become objects 2
        // to 21, so the reference 0x0002 below names its outermost list.
        twoChains.W(2).Raw(first.Str().substr(2));
        // While this is read, no more than 20 records are open at once. The depth of 40 comes from
        // the reference alone, so the reader must also allow for the depth of an object it already
        // holds.
        for (int level = 0; level < 20; ++level) {
            twoChains.W(0x8001).S("").D(1);
            twoChains.W(1);
        }
        twoChains.W(0x0002);
    }
    // Several rows turn on the shared numbering. After one text record, 1 is the class and 2 the
    // object, so 0x8002 asks for a class and finds an object, 0x0001 does the reverse, and 0x0003
    // is not yet given out. The self-holding list refers to number 2 while it is itself still
    // being read.
    struct Row {
        const char* name;
        std::string bytes;
    } rows[] = {
        {"unregistered class", CBytes().W(1).NewClass("CNoSuchItem").Raw(textFields)},
        {"wrong letter case", CBytes().W(1).NewClass("CItemTextLIST").Raw(textFields)},
        {"schema 2", CBytes().W(1).NewClass("CItemTextList", 2).Raw(textFields)},
        {"class name of 64", CBytes().W(1).NewClass(std::string(64, 'C')).Raw(textFields)},
        {"class number names nothing", CBytes().W(1).W(0x8005).Raw(textFields)},
        {"class number 0 in the long form", CBytes().W(1).W(0x7FFF).D(0x80000000)},
        {"class number names an object",
         CBytes().W(2).NewClass("CItemTextList").Raw(textFields).W(0x8002).Raw(textFields)},
        {"object number names a class",
         CBytes().W(2).NewClass("CItemTextList").Raw(textFields).W(0x0001)},
        {"object number names nothing",
         CBytes().W(2).NewClass("CItemTextList").Raw(textFields).W(0x0003)},
        {"long object number names nothing", CBytes().W(1).W(0x7FFF).D(0x12345)},
        {"an object that holds itself", NestedLists(1, CBytes().W(1).W(0x0002))},
        {"nesting deeper than the limit", NestedLists(CArchive::kMaxDepth + 1)},
        {"shared object deepens a chain past the limit", twoChains},
        {"fields cut off", CBytes().W(1).NewClass("CItemTextList").D(0).D(0)},
        {"tag cut off", CBytes().W(2).NewClass("CItemTextList").Raw(textFields).B(0x01)},
        {"more records than bytes", CBytes().W(40).W(0).W(0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ObjectList list;
        CArchive in(row.bytes);
        SerializeObList(in, list);
        EXPECT_TRUE(in.Failed());
        EXPECT_FALSE(in.Error().empty());
    }
}

// The element type of the vector decides what is accepted: a null that the CObject list above
// takes is refused here, and the list stays empty.
TEST(ArchiveObjects, TypedListRefusesOtherClassesAndNull) {
    std::string textFields = CBytes().D(0).D(0).D(0).B(0);
    struct Row {
        const char* name;
        std::string bytes;
    } rows[] = {
        {"other class", CBytes().W(1).NewClass("CImgPakList").B(0).B(0).W(0).D(0).D(0)},
        {"null element", CBytes().W(1).W(0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::shared_ptr<CItemTextList>> list;
        CArchive in(row.bytes);
        SerializeObList(in, list);
        EXPECT_TRUE(in.Failed());
        EXPECT_TRUE(list.empty());
    }
    // A derived class is a text item too.
    std::vector<std::shared_ptr<CItemTextList>> list;
    // The check goes by kind, not by exact class: CItemDialogList derives from CItemTextList, and
    // the same 13 field bytes serve it.
    std::string dialog = CBytes().W(1).NewClass("CItemDialogList").Raw(textFields);
    CArchive in(dialog);
    SerializeObList(in, list);
    EXPECT_FALSE(in.Failed()) << in.Error();
    EXPECT_EQ(list.size(), 1u);
}

}  // namespace
