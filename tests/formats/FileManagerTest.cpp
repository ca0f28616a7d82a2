// The catalogue file: its two head forms, its lists, the version check, the lookups,
// and loads that fail without changing the catalogue.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "formats/Archive.h"
#include "formats/FileManager.h"
#include "formats/ObList.h"
#include "platform/gui/RecordingBackend.h"
#include "tests/formats/ArchiveBytes.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::CBytes;
using testing_support::ReadText;
using testing_support::WriteText;

// In hex this is 0x46CA2B00, so it is stored low byte first as 00 2B CA 46, the four bytes the
// layout test expects at offset 61.
constexpr uint32_t kAug21 = 1187654400;  // 2007-08-21 00:00:00 UTC

// Builds an entry with a non-zero value in nearly every number, so that a field dropped or swapped
// in the byte comparisons shows up. The directory flag has to be cleared by hand because a new
// CFileItem starts with it set to 1.
std::shared_ptr<CFileItem> Entry(const std::string& folder, const std::string& name,
                                 uint16_t part = 0, uint16_t more = 0) {
    auto item = std::make_shared<CFileItem>();
    item->m_bDirectory = 0;
    item->m_time = CTime(1000);
    item->m_wMoreParts = more;
    item->m_wPartIndex = part;
    item->m_dwStoredSize = 11;
    item->m_dwFileSize = 1234;
    item->m_dwPartLength = 600;
    item->m_dwPartOffset = 40;
    item->m_strServerFolder = "srv\\";
    item->m_strPackage = "pack1.fix";
    item->m_strFolder = folder;
    item->m_strName = name;
    item->m_status.m_ctime = CTime(1);
    item->m_status.m_mtime = CTime(2);
    item->m_status.m_atime = CTime(3);
    item->m_status.m_size = 1234;
    item->m_status.m_attribute = 0x21;
    item->m_dwReserved1 = 7;
    item->m_dwReserved2 = 8;
    item->m_dwReserved3 = 9;
    return item;
}

// Leaves the creation and access times of m_status at their defaults; PackageFields writes them
// out all the same, so the expected bytes still follow the object.
std::shared_ptr<CCompressItem> Package(const std::string& name) {
    auto item = std::make_shared<CCompressItem>();
    item->m_time = CTime(5);
    item->m_wReserved1 = 1;
    item->m_wReserved2 = 2;
    item->m_dwLength = 3;
    item->m_strFolder = "patch\\";
    item->m_strName = name;
    item->m_status.m_mtime = CTime(6);
    item->m_status.m_size = 4096;
    item->m_status.m_attribute = 0x20;
    item->m_dwReserved1 = 4;
    item->m_dwReserved2 = 5;
    return item;
}

// The record fields as the format lays them out, written independently of Serialize.
CBytes& EntryFields(CBytes& b, const CFileItem& e) {
    return b.D(e.m_bDirectory)
        .D(e.m_time.GetTime())
        .W(e.m_wMoreParts)
        .W(e.m_wPartIndex)
        .D(e.m_dwStoredSize)
        .D(e.m_dwFileSize)
        .D(e.m_dwPartLength)
        .D(e.m_dwPartOffset)
        .S(e.m_strServerFolder)
        .S(e.m_strPackage)
        .S(e.m_strFolder)
        .S(e.m_strName)
        .D(e.m_status.m_ctime.GetTime())
        .D(e.m_status.m_mtime.GetTime())
        .D(e.m_status.m_atime.GetTime())
        .D(e.m_status.m_size)
        .B(e.m_status.m_attribute)
        .D(e.m_dwReserved1)
        .D(e.m_dwReserved2)
        .D(e.m_dwReserved3);
}

// The counterpart of EntryFields for a package record, which has only two texts and no part or
// size fields. It too appends to b and hands b back.
CBytes& PackageFields(CBytes& b, const CCompressItem& p) {
    return b.D(p.m_time.GetTime())
        .W(p.m_wReserved1)
        .W(p.m_wReserved2)
        .D(p.m_dwLength)
        .S(p.m_strFolder)
        .S(p.m_strName)
        .D(p.m_status.m_ctime.GetTime())
        .D(p.m_status.m_mtime.GetTime())
        .D(p.m_status.m_atime.GetTime())
        .D(p.m_status.m_size)
        .B(p.m_status.m_attribute)
        .D(p.m_dwReserved1)
        .D(p.m_dwReserved2);
}

// The head is version, time, a reserved zero and the time as text. With the default text it takes
// 1 + 56 + 4 + 4 + 4 + 1 + 12 = 82 bytes, so the package list begins at offset 82.
CBytes FullHead(uint32_t version, uint32_t time, const std::string& timeText = "200708210000") {
    return CBytes().S(CFileManager::kFullHeader).D(version).D(time).D(0).S(timeText);
}

// One package and two entries, in the full form.
std::string SmallCatalogue() {
    // Classes and objects share one run of numbers within an archive: CCompressItem is 1, the
    // package 2, CFileItem 3 and the first entry 4. The second entry therefore names its class as
    // 0x8003, the class bit plus 3, instead of repeating the class record.
    CBytes b = FullHead(0x20000, kAug21);
    PackageFields(b.W(1).NewClass("CCompressItem"), *Package("pack1.fix"));
    EntryFields(b.W(2).NewClass("CFileItem"), *Entry("data\\", "map01.dat"));
    EntryFields(b.W(0x8003), *Entry("data\\", "map02.dat"));
    return b;
}

// Everything a catalogue stores, as bytes, to tell whether a failed load changed it.
std::string Snapshot(CFileManager& catalogue) {
    std::string bytes;
    CArchive ar(&bytes);
    catalogue.Serialize(ar);
    ar.Close();
    return bytes;
}

// Compares the records as bytes built by EntryFields, so one expectation covers each stored field,
// including those in m_status.
void ExpectSameEntry(const CFileItem& a, const CFileItem& b) {
    CBytes x, y;
    EXPECT_EQ(EntryFields(x, a).Str(), EntryFields(y, b).Str());
}

// Google Test makes a new fixture for each test, so the recorded message boxes and the folder
// start out empty. Tests that expect a silent failure check that m_backend has recorded no box.
class FileManagerTest : public ::testing::Test {
protected:
    gui::CRecordingBackend m_backend;
    testing_support::CTempDir m_dir;
};

// The short header is the first 28 characters of the full one, so telling the two forms apart
// needs the whole text and not just its beginning.
TEST_F(FileManagerTest, NewCatalogueDefaults) {
    CFileManager catalogue;
    EXPECT_EQ(catalogue.m_strHeader, CFileManager::kFullHeader);
    EXPECT_EQ(std::string(CFileManager::kFullHeader).size(), 56u);
    EXPECT_EQ(std::string(CFileManager::kFullHeader).substr(0, 28), CFileManager::kShortHeader);
    EXPECT_EQ(catalogue.m_dwVersion, 0x20000u);
    EXPECT_TRUE(catalogue.IsEmpty());
    EXPECT_TRUE(catalogue.m_compressList.IsEmpty());
    CFileItem item;
    EXPECT_EQ(item.m_bDirectory, 1u);
    // Each argument is cut to its low 16 bits before the two are joined: 0x12345 gives 0x2345 for
    // the high half and 0xABCDE gives 0xBCDE for the low half.
    catalogue.SetVersion(0x12345, 0xABCDE);
    EXPECT_EQ(catalogue.m_dwVersion, 0x2345BCDEu);
}

TEST_F(FileManagerTest, TwoEntryListCarriesTheClassRecordOnce) {
    std::vector<std::shared_ptr<CFileItem>> list = {Entry("", "a.dat"), Entry("x\\", "b.dat")};
    std::string bytes;
    {
        CArchive ar(&bytes);
        SerializeObList(ar, list);
        ASSERT_TRUE(ar.Close());
    }
    CBytes expected;
    // Count 2, then the tag 0xFFFF for a class not seen before, its schema 1, the name's length 9
    // and the name. The class takes number 1 and the first entry number 2, so the second entry
    // refers back with 0x8001.
    expected.W(2).W(0xFFFF).W(1).W(9).Raw("CFileItem");
    EntryFields(expected, *list[0]);
    EntryFields(expected.W(0x8001), *list[1]);
    EXPECT_EQ(bytes, expected.Str());
}

TEST_F(FileManagerTest, FullFormFileMatchesTheLayout) {
    CFileManager catalogue;
    // The time text in the head is expected to come from this value, which is why the saved file
    // can equal SmallCatalogue with its 200708210000.
    catalogue.m_time = CTime(kAug21);
    catalogue.m_compressList.AddTail(Package("pack1.fix"));
    catalogue.AddTail(Entry("data\\", "map01.dat"));
    catalogue.AddTail(Entry("data\\", "map02.dat"));
    std::string path = m_dir / "Compress.fix";
    ASSERT_TRUE(catalogue.Save(path));

    std::string bytes = ReadText(path);
    EXPECT_EQ(bytes, SmallCatalogue());
    // Stops the test before the fixed offsets below are used, since substr throws when its start
    // lies past the end of the string.
    ASSERT_GT(bytes.size(), 82u);
    EXPECT_EQ(bytes[0], 0x38);
    EXPECT_EQ(bytes.substr(1, 56), CFileManager::kFullHeader);
    // The length is passed explicitly because the bytes contain zeros, at which a plain literal
    // would end. Version 0x20000 is stored low byte first as 00 00 02 00.
    EXPECT_EQ(bytes.substr(57, 4), std::string("\x00\x00\x02\x00", 4));
    EXPECT_EQ(bytes.substr(61, 4), std::string("\x00\x2B\xCA\x46", 4));
    EXPECT_EQ(bytes.substr(65, 4), std::string(4, '\0'));
    EXPECT_EQ(bytes[69], 0x0C);
    EXPECT_EQ(bytes.substr(70, 12), "200708210000");
    // One package, a new class, schema 1 and a name of 13 characters, which is the length of
    // CCompressItem.
    EXPECT_EQ(bytes.substr(82, 8), std::string("\x01\x00\xFF\xFF\x01\x00\x0D\x00", 8));

    CFileManager back;
    ASSERT_TRUE(back.Load(path));
    EXPECT_TRUE(m_backend.Boxes().empty());
    EXPECT_EQ(back.m_time.GetTime(), kAug21);
    ASSERT_EQ(back.GetCount(), 2u);
    ASSERT_EQ(back.m_compressList.GetCount(), 1u);
    ExpectSameEntry(*back.Items()[0], *catalogue.Items()[0]);
    ExpectSameEntry(*back.Items()[1], *catalogue.Items()[1]);
    EXPECT_EQ(back.m_compressList.Items()[0]->m_status.m_size, 4096u);
    // No temporary file is left beside the catalogue.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

// In the short form the lists follow straight after version and time. The reserved number has no
// place in it, so the 77 set beforehand must survive the load.
TEST_F(FileManagerTest, ShortFormLoadsWithoutReservedOrTimeText) {
    CBytes b;
    b.S(CFileManager::kShortHeader).D(1500).D(kAug21);
    PackageFields(b.W(1).NewClass("CCompressItem"), *Package("p.fix"));
    EntryFields(b.W(1).NewClass("CFileItem"), *Entry("", "Skyvault.exe"));
    std::string path = m_dir / "short.fix";
    WriteText(path, b);

    CFileManager catalogue;
    catalogue.m_dwReserved = 77;
    ASSERT_TRUE(catalogue.Load(path));
    EXPECT_EQ(catalogue.m_strHeader, CFileManager::kShortHeader);
    EXPECT_EQ(catalogue.m_dwVersion, 1500u);
    EXPECT_EQ(catalogue.m_dwReserved, 77u);
    ASSERT_EQ(catalogue.GetCount(), 1u);
    EXPECT_EQ(catalogue.Items()[0]->m_strName, "Skyvault.exe");
    EXPECT_EQ(catalogue.m_compressList.Items()[0]->m_strName, "p.fix");
    // Saving would write a full-form head under the short header: refused.
    std::string target = m_dir / "saved.fix";
    EXPECT_FALSE(catalogue.Save(target));
    EXPECT_FALSE(std::filesystem::exists(target));
}

// A full-form file passes when its version equals the expected one. The short form also needs an
// expected version below 2000: 1999 passes, while 2000 and 0x20000 are refused even though the
// file holds the same number. An unknown header does not count against the file here, and a head
// too short to read gives false.
TEST_F(FileManagerTest, CheckFileJudgesHeaderFormAndVersion) {
    struct Row {
        const char* name;
        std::string bytes;  // empty: no file
        uint32_t expected;
        bool result;
    } rows[] = {
        {"full form, matching", FullHead(0x20000, 0).W(0).W(0), 0x20000, true},
        {"full form, version 1.0", FullHead(0x10000, 0).W(0).W(0), 0x20000, false},
        {"short form, expected 2.0", CBytes().S(CFileManager::kShortHeader).D(0x20000).D(0),
         0x20000, false},
        {"short form, expected 1999", CBytes().S(CFileManager::kShortHeader).D(1999), 1999, true},
        {"short form, expected 2000", CBytes().S(CFileManager::kShortHeader).D(2000), 2000, false},
        {"other header, matching version", CBytes().S("whatever").D(0x20000), 0x20000, true},
        {"version cut off", CBytes().S(CFileManager::kFullHeader).W(2), 0x20000, false},
        {"header length past the end", CBytes().B(200).Raw("Morvane"), 0x20000, false},
        {"missing file", "", 0x20000, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string path = m_dir / "check.fix";
        // The rows share one path, so the previous row's file has to go first; otherwise the
        // missing-file row would find it and judge that instead.
        std::filesystem::remove(path);
        if (!row.bytes.empty()) WriteText(path, row.bytes);
        CFileManager catalogue;
        EXPECT_EQ(catalogue.CheckFile(path, row.expected), row.result);
    }
    CFileManager catalogue;
    WriteText(m_dir / "v1.fix", FullHead(0x10000, 0).W(0).W(0));
    EXPECT_FALSE(catalogue.CheckFile(m_dir / "v1.fix", 0x20000));
    EXPECT_EQ(catalogue.m_dwVersion, 0x10000u);  // the version read is kept
    // A folder given as the path is refused like a missing file, and without a message box.
    EXPECT_FALSE(catalogue.CheckFile(m_dir.Path(), 0x20000));
    EXPECT_TRUE(m_backend.Boxes().empty());
}

// Load returns true for a header it does not know, so the result alone does not tell a caller that
// nothing was read; the message box does. The entry added beforehand shows that the existing list
// is neither cleared nor extended.
TEST_F(FileManagerTest, UnknownHeaderShowsTheBoxAndReadsNoList) {
    std::string path = m_dir / "odd.fix";
    WriteText(path, CBytes().S("Some other file").D(0x20000).D(9).W(1).W(0));
    CFileManager catalogue;
    catalogue.AddTail(Entry("", "kept.dat"));
    EXPECT_TRUE(catalogue.CheckFile(path, 0x20000));
    EXPECT_TRUE(catalogue.Load(path));
    EXPECT_EQ(m_backend.Boxes(),
              std::vector<std::string>{"Cannot Read This File\nUnknown formatted File\n"});
    ASSERT_EQ(catalogue.GetCount(), 1u);
    EXPECT_EQ(catalogue.Items()[0]->m_strName, "kept.dat");
    EXPECT_TRUE(catalogue.m_compressList.IsEmpty());
}

// The catalogue's time comes from the four-byte field, so text that is no date at all neither
// fails the load nor alters m_time.
TEST_F(FileManagerTest, TimeTextIsNotJudged) {
    std::string path = m_dir / "c.fix";
    WriteText(path, FullHead(0x20000, kAug21, "not a time").W(0).W(0));
    CFileManager catalogue;
    EXPECT_TRUE(catalogue.Load(path));
    EXPECT_EQ(catalogue.m_time.GetTime(), kAug21);
    EXPECT_TRUE(m_backend.Boxes().empty());
}

// A second load goes behind the first: items 0 and 1 are from the first, 2 and 3 from the second,
// so item 2 is map01.dat again. A caller wanting a fresh catalogue has to empty both lists,
// because RemoveAllItems clears the entries and leaves the two packages.
TEST_F(FileManagerTest, LoadAppendsAndRemoveAllItemsKeepsPackages) {
    std::string path = m_dir / "c.fix";
    WriteText(path, SmallCatalogue());
    CFileManager catalogue;
    ASSERT_TRUE(catalogue.Load(path));
    ASSERT_TRUE(catalogue.Load(path));
    EXPECT_EQ(catalogue.GetCount(), 4u);
    EXPECT_EQ(catalogue.m_compressList.GetCount(), 2u);
    EXPECT_EQ(catalogue.Items()[2]->m_strName, "map01.dat");
    catalogue.RemoveAllItems();
    EXPECT_TRUE(catalogue.IsEmpty());
    EXPECT_EQ(catalogue.m_compressList.GetCount(), 2u);
}

// Folder, name and part number must all match, and a name one letter short does not. Folding works
// on characters, not bytes: the Z after the lead byte 0x81 belongs to that character, so 0x81 z is
// a different folder, while the single-byte name x still matches X.
TEST_F(FileManagerTest, FindPartIgnoresCaseFindByNameDoesNot) {
    CFileManager catalogue;
    catalogue.AddTail(Entry("data\\", "map01.dat", 0, 1));
    catalogue.AddTail(Entry("data\\", "map01.dat", 1));
    catalogue.AddTail(Entry("data\\", "map01.dat", 1));  // a repeat: the first one wins
    catalogue.AddTail(Entry("\x81Z\\", "x"));            // "Z" is half of a double-byte character
    catalogue.m_compressList.AddTail(Package("pack1.fix"));

    EXPECT_EQ(catalogue.FindPart("DATA\\", "Map01.DAT", 1), catalogue.Items()[1].get());
    EXPECT_EQ(catalogue.FindPart("data\\", "map01.dat", 0), catalogue.Items()[0].get());
    EXPECT_EQ(catalogue.FindPart("data\\", "map01.dat", 2), nullptr);
    EXPECT_EQ(catalogue.FindPart("data\\", "map01.da", 1), nullptr);
    EXPECT_EQ(catalogue.FindPart("\x81Z\\", "X", 0), catalogue.Items()[3].get());
    EXPECT_EQ(catalogue.FindPart("\x81z\\", "x", 0), nullptr);

    EXPECT_EQ(catalogue.m_compressList.FindByName("pack1.fix"),
              catalogue.m_compressList.Items()[0].get());
    EXPECT_EQ(catalogue.m_compressList.FindByName("Pack1.fix"), nullptr);
}

// A list count takes 16 bits up to 65534. The value 0xFFFF is an escape saying that a 32-bit count
// follows, so 70000, or 0x11170, is written as FF FF 70 11 01 00.
TEST_F(FileManagerTest, MoreThan65534EntriesReadBack) {
    CFileManager catalogue;
    constexpr int kEntries = 70000;
    for (int i = 0; i < kEntries; ++i) {
        auto item = Entry("data\\", "f" + std::to_string(i));
        item->m_dwPartOffset = static_cast<uint32_t>(i);
        catalogue.AddTail(item);
    }
    std::string path = m_dir / "big.fix";
    ASSERT_TRUE(catalogue.Save(path));
    std::string bytes = ReadText(path);
    // The entry list's count follows the empty package list.
    EXPECT_EQ(bytes.substr(82, 2), std::string("\x00\x00", 2));
    EXPECT_EQ(bytes.substr(84, 6), std::string("\xFF\xFF\x70\x11\x01\x00", 6));

    CFileManager back;
    ASSERT_TRUE(back.Load(path));
    ASSERT_EQ(back.GetCount(), static_cast<size_t>(kEntries));
    // These positions lie on both sides of the 16-bit limit, plus the last entry. Name and offset
    // are both derived from i, so an entry that was shifted, lost or repeated would not match its
    // place.
    for (int i : {0, 65533, 65534, 65535, kEntries - 1}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back.Items()[i]->m_strName, "f" + std::to_string(i));
        EXPECT_EQ(back.Items()[i]->m_dwPartOffset, static_cast<uint32_t>(i));
    }
}

// A catalogue that already holds a load, to show that a failed load changes nothing.
void Preload(CFileManager& catalogue) {
    catalogue.m_strHeader = "earlier";
    catalogue.m_dwVersion = 0x10001;
    catalogue.m_dwReserved = 42;
    catalogue.m_time = CTime(99);
    catalogue.m_compressList.AddTail(Package("old.fix"));
    catalogue.AddTail(Entry("old\\", "old.dat"));
}

TEST_F(FileManagerTest, TruncatedFileFailsAtEveryOffsetAndChangesNothing) {
    const std::string full = SmallCatalogue();
    std::string path = m_dir / "cut.fix";
    // Starts at 0, the empty file, and stops one byte short of the whole. Each length gets a newly
    // filled catalogue, so a change left by one cut cannot hide in the next comparison.
    for (size_t length = 0; length < full.size(); ++length) {
        SCOPED_TRACE(length);
        WriteText(path, full.substr(0, length));
        CFileManager catalogue;
        Preload(catalogue);
        std::string before = Snapshot(catalogue);
        EXPECT_FALSE(catalogue.Load(path));
        EXPECT_EQ(Snapshot(catalogue), before);
    }
    // A header that is cut off counts as a failed read, not as an unknown header, so no box
    // appears.
    EXPECT_TRUE(m_backend.Boxes().empty());
    // The uncut bytes load, which shows that the failures above came from the cuts and not from
    // the contents.
    WriteText(path, full);
    CFileManager catalogue;
    EXPECT_TRUE(catalogue.Load(path));
}

// Each row has a sound head and one fault in its lists. Where a bad tag is the fault, a complete
// record mostly follows it, so the load cannot fail merely for lack of bytes. The row with object
// number 9 reads a good package first, which must not reach the catalogue either.
TEST_F(FileManagerTest, DamagedRecordsFailTheLoadAndChangeNothing) {
    CFileItem item = *Entry("", "a.dat");
    CCompressItem pack = *Package("p.fix");
    // The lambda's auto return type makes a copy of the bytes. Raw returns a reference into the
    // temporary head, which would be gone once the lambda ends.
    auto withLists = [](const CBytes& b) { return FullHead(0x20000, kAug21).Raw(b.Str()); };
    struct Row {
        const char* name;
        std::string bytes;
    } rows[] = {
        {"unregistered class",
         withLists(EntryFields(CBytes().W(0).W(1).NewClass("CFileThing"), item))},
        {"schema 2", withLists(EntryFields(CBytes().W(0).W(1).NewClass("CFileItem", 2), item))},
        {"class number names nothing", withLists(EntryFields(CBytes().W(0).W(1).W(0x8004), item))},
        {"object number names nothing",
         withLists(PackageFields(CBytes().W(1).NewClass("CCompressItem"), pack).W(1).W(0x0009))},
        {"a package in the entry list",
         withLists(CBytes().W(0).Raw(
             PackageFields(CBytes().W(1).NewClass("CCompressItem"), pack).Str()))},
        {"an entry in the package list",
         withLists(EntryFields(CBytes().W(1).NewClass("CFileItem"), item).W(0))},
        {"null entry", withLists(CBytes().W(0).W(1).W(0))},
        {"more entries than bytes", withLists(CBytes().W(0).W(0xFFFF).D(0x10000000))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string path = m_dir / "bad.fix";
        WriteText(path, row.bytes);
        CFileManager catalogue;
        Preload(catalogue);
        std::string before = Snapshot(catalogue);
        EXPECT_FALSE(catalogue.Load(path));
        EXPECT_EQ(Snapshot(catalogue), before);
    }
    EXPECT_TRUE(m_backend.Boxes().empty());
}

// Saving over an installed catalogue when the disk fills up halfway (a file size limit
// in a child process): the old file stays whole and no temporary file is left.
TEST_F(FileManagerTest, FailedSaveLeavesTheTargetAlone) {
    CFileManager catalogue;
    // An entry takes about 78 bytes, so 200 of them come to over 15,000, well past the 4096-byte
    // limit set in the child below.
    for (int i = 0; i < 200; ++i) catalogue.AddTail(Entry("", "a" + std::to_string(i)));
    EXPECT_FALSE(catalogue.Save(m_dir / "no/such/folder/c.fix"));

    std::string target = m_dir / "c.fix";
    WriteText(target, "old contents");
    // The size limit belongs to a process and its hard part cannot be raised again without
    // privilege, so it is set in a child. The parent stays free to write the files that follow.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal kills the process that writes past the limit. Ignored, it lets
        // the write fail with an error that Save can handle and report.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        // Exit code 0 means that Save failed as it should. _exit skips the exit handlers and does
        // not flush buffered output inherited from the parent, which would otherwise be printed
        // twice.
        _exit(catalogue.Save(target) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code, so this must hold before WEXITSTATUS means
    // anything.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "Save reported success past the size limit";
    EXPECT_EQ(ReadText(target), "old contents");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.Path()),
                            std::filesystem::directory_iterator()),
              1);

    // The same catalogue saves to the same target without the limit, so the earlier refusal was
    // due to the limit alone.
    ASSERT_TRUE(catalogue.Save(target));
    CFileManager back;
    ASSERT_TRUE(back.Load(target));
    EXPECT_EQ(back.GetCount(), 200u);
}

}  // namespace
