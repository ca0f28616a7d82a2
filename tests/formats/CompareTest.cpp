#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "formats/CheckThreads.h"
#include "formats/FileManager.h"
#include "formats/MD5.h"
#include "formats/Pauses.h"
#include "formats/VersionList.h"
#include "platform/gui/RecordingBackend.h"
#include "platform/os/FileSystem.h"
#include "platform/os/Trace.h"
#include "tests/formats/PackageFixture.h"
#include "tests/support/TempDir.h"

namespace {

using gui::RecordedEvent;
using testing_support::CTempDir;
using testing_support::FileEntry;
using testing_support::FolderEntry;
using testing_support::PackageEntry;
using testing_support::WriteText;

// Gives the digest text as the lists here spell it. The comparison is exact about letter case, so
// a list line built from this matches, while the same digits in capitals do not.
std::string Md5Of(const std::string& bytes) {
    CMD5 md5;
    md5.Update(bytes.data(), bytes.size());
    return md5.Final();
}

class CompareTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Remembered before it is overwritten, since TearDown has to restore the value that was in
        // force outside the test. With a pause of 0 the tests over hundreds of entries do not sit
        // waiting.
        m_nPause = GetComparePause();
        SetComparePause(0);
        // The sink captures this, so it must be replaced again before the fixture is destroyed;
        // TearDown does that with the sink returned here.
        m_previousSink = os::SetTraceSink([this](const std::string& t) { m_traces.push_back(t); });
        MakeFolders(m_game);
    }
    void TearDown() override {
        // Some tests set a thread count of their own, from 1 to 8; without this reset it would
        // leak into the tests that run after them.
        SetCheckThreads(0);
        SetComparePause(m_nPause);
        os::SetTraceSink(m_previousSink);
    }

    // Expects a path ending in a slash, as names are appended directly. The game folder comes
    // first because the others are made inside it. Results are not checked: a folder that exists
    // already is simply kept, so a test may call this again after changing m_game.
    static void MakeFolders(const std::string& game) {
        mkdir(game.c_str(), 0755);
        mkdir((game + "fix").c_str(), 0755);
        mkdir((game + "_Temp").c_str(), 0755);
        mkdir((game + "data").c_str(), 0755);
    }

    // A server entry; the installed file is written when `installed` is given.
    CFileItem& Entry(const std::string& folder, const std::string& name,
                     const std::string* installed = nullptr, const std::string& package = "") {
        // Catalogue folders are written with a backslash, as in "data\\", which Linux would take
        // for part of a file name. The path is therefore converted before the file is written,
        // while the entry keeps the catalogue spelling.
        if (installed) WriteText(os::FsPath(m_game + folder + name), *installed);
        m_server.AddTail(FileEntry(folder, name, package, {0, 0}, 0));
        // The catalogue holds its items through pointers, so the reference stays usable while more
        // entries are added, and tests set further fields through it. Emptying the catalogue ends
        // its life.
        return *m_server.Items().back();
    }
    void List(const std::string& text) { WriteText(m_game + "fix/VersionCheck.vck", text); }

    // Returns 1 when the comparison ran to its end and 0 when it was abandoned. Compare appends to
    // m_needed without emptying it, so a test that runs twice and expects entries from the first
    // run must clear it in between.
    int Run(bool leaveAttributes = false) {
        return m_needed.Compare(m_game, &m_server, &m_progress, m_game + "fix/VersionCheck.vck",
                                leaveAttributes);
    }

    std::vector<std::string> NeededPaths() const {
        std::vector<std::string> out;
        for (const auto& e : m_needed.Items())
            out.push_back(e->GetPath() + "#" + std::to_string(e->m_wPartIndex));
        return out;
    }
    std::vector<std::string> FetchList() const {
        std::vector<std::string> out;
        for (const auto& p : m_needed.m_compressList.Items()) out.push_back(p->m_strName);
        return out;
    }
    std::vector<unsigned> Posted() const {
        std::vector<unsigned> out;
        for (const RecordedEvent& e : m_rec.Events()) {
            if (e.kind != RecordedEvent::Kind::Post) continue;
            EXPECT_EQ(e.msg, gui::WM_UPDATE_PROGRESS);
            EXPECT_EQ(e.wnd, m_progress.Handle());
            EXPECT_EQ(e.lParam, static_cast<gui::LPARAM>(m_server.GetCount()));
            out.push_back(static_cast<unsigned>(e.wParam));
        }
        return out;
    }
    // Status texts, posts and boxes in the order they happened.
    std::vector<std::string> Sequence() const {
        std::vector<std::string> out;
        for (const RecordedEvent& e : m_rec.Events()) {
            if (e.kind == RecordedEvent::Kind::Status) out.push_back("status " + e.text);
            if (e.kind == RecordedEvent::Kind::Post)
                out.push_back("post " + std::to_string(e.wParam) + "/" + std::to_string(e.lParam));
            if (e.kind == RecordedEvent::Kind::Box) out.push_back("box " + e.text);
        }
        return out;
    }

    // The order of these members matters: m_game is built from m_dir and m_progress from m_rec,
    // and members are initialised in the order of declaration.
    CTempDir m_dir;
    std::string m_game = m_dir.Path() + "game/";
    gui::CRecordingBackend m_rec;
    gui::CRecordingProgressWindow m_progress{m_rec};
    CFileManager m_server;
    CFileManager m_needed;
    std::vector<std::string> m_traces;
    os::TraceSink m_previousSink;
    uint32_t m_nPause = 0;
};

TEST_F(CompareTest, CurrentFilesLeaveNothingToFetch) {
    const std::string a = "alpha", b = "beta", c = "gamma";
    Entry("", "a.dat", &a, "p1.fix");
    Entry("data\\", "b.dat", &b, "p1.fix");
    Entry("data\\", "c.dat", &c, "p2.fix");
    List("\\a.dat\n" + Md5Of(a) + "\n\\data\\b.dat\n" + Md5Of(b) + "\n\\data\\c.dat\n" + Md5Of(c) +
         "\n");

    EXPECT_EQ(Run(), 1);
    EXPECT_TRUE(m_needed.IsEmpty());
    EXPECT_TRUE(m_needed.m_compressList.IsEmpty());
    const std::vector<std::string> expected = {"status Version Checking",
                                               "status Checking a.dat",
                                               "post 0/3",
                                               "status Checking b.dat",
                                               "post 1/3",
                                               "status Checking c.dat",
                                               "post 2/3",
                                               "post 3/3"};
    EXPECT_EQ(Sequence(), expected);
}

// A listed path is judged by its digest, an unlisted one by whether the file can be opened. That
// is why noslash.dat and Case.dat are not needed despite the wrong digests beside them: their
// lines match no entry, which leaves them unlisted and present.
TEST_F(CompareTest, ListedDigestDecidesAndOnlyExactly) {
    const std::string x = "content";
    Entry("", "listed.dat", &x);
    Entry("", "unlisted.dat", &x);
    Entry("", "capital.dat", &x);
    Entry("", "wrong.dat", &x);
    Entry("", "missing.dat");
    Entry("", "gone.dat");
    Entry("", "noslash.dat", &x);
    Entry("data\\", "Case.dat", &x);
    Entry("", "first.dat", &x);
    Entry("", "nodigest.dat", &x);
    // Folders with a dot in the name open here, but are no files that can be read.
    mkdir((m_game + "listed.d").c_str(), 0755);
    mkdir((m_game + "unlisted.d").c_str(), 0755);
    Entry("", "listed.d");
    Entry("", "unlisted.d");
    std::string upper = Md5Of(x);
    for (char& ch : upper) ch = static_cast<char>(toupper(ch));
    List("\\listed.dat\r\n" + Md5Of(x) + "\r\n" +        // carriage returns are not part of lines
         "\\capital.dat\n" + upper + "\n" +              // capitals differ
         "\\wrong.dat\n" + Md5Of("other") + "\n" +       //
         "\\gone.dat\n" + Md5Of(x) + "\n" +              // listed but missing
         "noslash.dat\n" + Md5Of("other") + "\n" +       // never matches, does not hang
         "\\data\\case.dat\n" + Md5Of("other") + "\n" +  // letter case counts
         "\\first.dat\n" + Md5Of(x) + "\n" +             // the first pair of a path wins
         "\\first.dat\n" + Md5Of("other") + "\n" +       //
         "\\listed.d\n" + Md5Of(x) + "\n" +              // a folder has no digest
         "\\nodigest.dat\n");                            // no digest line at the end

    EXPECT_EQ(Run(), 1);
    // Needed entries keep the order of the server catalogue, not that of the list: nodigest.dat
    // was entered before the two folders and so precedes them.
    const std::vector<std::string> expected = {"capital.dat#0", "wrong.dat#0",    "missing.dat#0",
                                               "gone.dat#0",    "nodigest.dat#0", "listed.d#0",
                                               "unlisted.d#0"};
    EXPECT_EQ(NeededPaths(), expected);
    // Only the entries that could not be opened as files leave a trace. capital.dat, wrong.dat and
    // nodigest.dat were readable and are needed because of the list, so they are absent here.
    EXPECT_EQ(m_traces, std::vector<std::string>({"open fail file = " + m_game + "missing.dat\n",
                                                  "open fail file = " + m_game + "gone.dat\n",
                                                  "open fail file = " + m_game + "listed.d\n",
                                                  "open fail file = " + m_game + "unlisted.d\n"}));
}

// Only regular files are digested: a FIFO would hold the open or the read up for ever,
// a device would be read without end. Reached also through the letter-case lookup.
TEST_F(CompareTest, SpecialFilesAreNeededWithoutBeingRead) {
    // Created with a capital P but entered as pipe.dat, so it is found only through the lookup
    // that ignores letter case; the check for a regular file has to hold on that route as well.
    ASSERT_EQ(mkfifo((m_game + "data/Pipe.dat").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo((m_game + "fifo.dat").c_str(), 0644), 0);
    // The link has to be judged by what it leads to: the device behind it delivers bytes without
    // end, so digesting it would not return.
    ASSERT_EQ(symlink("/dev/zero", (m_game + "zero.dat").c_str()), 0);
    Entry("data\\", "pipe.dat");
    Entry("", "fifo.dat");
    Entry("", "zero.dat");
    // fifo.dat is left out on purpose, so that a listed and an unlisted FIFO are both covered. The
    // unlisted one is needed too, although something of that name exists.
    List("\\data\\pipe.dat\n" + Md5Of("") + "\n\\zero.dat\n" + Md5Of("") + "\n");

    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(NeededPaths(), (std::vector<std::string>{"data\\pipe.dat#0", "fifo.dat#0", "zero.dat#0"}));
}

TEST_F(CompareTest, StopRequestEndsTheComparisonBeforeTheNextEntry) {
    const std::string a = "alpha";
    Entry("", "a.dat", &a);
    Entry("", "b.dat", &a);
    List("");
    std::atomic<bool> stop{false};
    m_rec.SetObserver([&](const RecordedEvent& e) -> gui::LRESULT {
        if (e.kind == RecordedEvent::Kind::Status && e.text == "Checking a.dat") stop = true;
        return 0;
    });
    EXPECT_EQ(m_needed.Compare(m_game, &m_server, &m_progress, m_game + "fix/VersionCheck.vck",
                               false, &stop),
              0);
    m_rec.SetObserver({});
    EXPECT_EQ(Sequence(), (std::vector<std::string>{"status Version Checking",
                                                    "status Checking a.dat", "post 0/2"}));
}

TEST_F(CompareTest, EmptyLineEndsTheList) {
    const std::string x = "content";
    Entry("", "after.dat", &x);
    // The first pair is other.dat with "d" as its digest, then the empty line ends the reading.
    // The wrong digest for after.dat is therefore not seen, and the file counts as unlisted and
    // current.
    List("\\other.dat\nd\n\n\\after.dat\n" + Md5Of("other") + "\n");
    EXPECT_EQ(Run(), 1);
    EXPECT_TRUE(m_needed.IsEmpty());
}

TEST_F(CompareTest, ListThatCannotBeReadNamesNoFile) {
    const std::string x = "content";
    Entry("", "present.dat", &x);
    Entry("", "absent.dat");
    // Without a list the comparison still completes: files are judged by their presence alone, so
    // only the absent one is needed. A list that is too long is treated differently and ends with
    // an error box.
    EXPECT_EQ(Run(), 1);  // no list written
    EXPECT_EQ(NeededPaths(), std::vector<std::string>({"absent.dat#0"}));
}

TEST_F(CompareTest, PackagesOnceUnlessCompleteInTheTempFolder) {
    m_server.m_compressList.AddTail(PackageEntry("pk", "done.fix", 5));
    m_server.m_compressList.AddTail(PackageEntry("pk", "short.fix", 5));
    m_server.m_compressList.AddTail(PackageEntry("pk", "fresh.fix", 5));
    // Five bytes match the size in the package entry, so done.fix need not be fetched again;
    // short.fix has three of its five and does.
    WriteText(m_game + "_Temp/done.fix", "12345");
    WriteText(m_game + "_Temp/short.fix", "123");
    // Many file systems report 4096 bytes for a small folder, so a check of the size alone could
    // take this one for a finished package.
    mkdir((m_game + "_Temp/folder.fix").c_str(), 0755);
    m_server.m_compressList.AddTail(PackageEntry("pk", "folder.fix", 4096));
    const std::string x = "content";
    Entry("", "a.dat", nullptr, "fresh.fix");
    Entry("", "b.dat", nullptr, "done.fix");
    Entry("", "c.dat", nullptr, "fresh.fix");  // second needed file of one package
    Entry("", "d.dat", nullptr, "short.fix");
    Entry("", "e.dat", &x, "other.fix");  // current: its package is not wanted
    Entry("", "f.dat", nullptr, "unknown.fix");
    Entry("", "g.dat", nullptr, "");
    Entry("", "h.dat", nullptr, "folder.fix");  // a folder is no complete package
    List("\\e.dat\n" + Md5Of(x) + "\n");

    EXPECT_EQ(Run(), 1);
    // Eight entries less e.dat, which is current. Whether a package is already there affects the
    // fetch list but not the needed files: b.dat is counted although done.fix is complete.
    EXPECT_EQ(m_needed.GetCount(), 7u);
    // The unknown package gets an empty entry: fetching it fails later.
    EXPECT_EQ(FetchList(), std::vector<std::string>({"fresh.fix", "short.fix", "", "folder.fix"}));
    const CCompressItem& copied = *m_needed.m_compressList.Items()[0];
    EXPECT_EQ(copied.m_strFolder, "pk");
    EXPECT_EQ(copied.m_status.m_size, 5u);
    // Index 2 on the server side is fresh.fix, the source of the copy. The needed catalogue must
    // own a separate object, so that emptying one catalogue does not disturb the other.
    EXPECT_NE(&copied, m_server.m_compressList.Items()[2].get());
}

TEST_F(CompareTest, NeededEntriesAreFullCopies) {
    // No file is installed, so the entry is needed. The numbers below all differ, so that a field
    // left out or copied from its neighbour shows up.
    CFileItem& e = Entry("data\\", "x.dat", nullptr, "p.fix");
    e.m_time = CTime(11);
    e.m_wMoreParts = 1;
    e.m_dwStoredSize = 12;
    e.m_dwFileSize = 13;
    e.m_dwPartLength = 14;
    e.m_dwPartOffset = 15;
    e.m_strServerFolder = "srv";
    e.m_status.m_mtime = CTime(16);
    e.m_status.m_attribute = 0x21;
    e.m_dwReserved3 = 17;
    EXPECT_EQ(Run(), 1);
    ASSERT_EQ(m_needed.GetCount(), 1u);
    const CFileItem& c = *m_needed.Items()[0];
    EXPECT_NE(&c, &e);
    EXPECT_EQ(c.m_time, CTime(11));
    EXPECT_EQ(c.m_wMoreParts, 1);
    EXPECT_EQ(c.m_dwStoredSize, 12u);
    EXPECT_EQ(c.m_dwFileSize, 13u);
    EXPECT_EQ(c.m_dwPartLength, 14u);
    EXPECT_EQ(c.m_dwPartOffset, 15u);
    EXPECT_EQ(c.m_strServerFolder, "srv");
    EXPECT_EQ(c.m_status.m_mtime, CTime(16));
    EXPECT_EQ(c.m_status.m_attribute, 0x21);
    EXPECT_EQ(c.m_dwReserved3, 17u);
}

TEST_F(CompareTest, RepeatedPathIsExaminedAgainOnlyAfterANeededOne) {
    const std::string x = "content";
    struct Row {
        const char* name;
        std::string listedDigest;
        std::vector<std::string> needed;
    };
    const Row rows[] = {
        {"first current", Md5Of(x), {}},
        {"first needed", Md5Of("other"), {"a.dat#0", "a.dat#1"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_server.RemoveAllItems();
        m_needed.RemoveAllItems();
        m_rec.Clear();
        Entry("", "a.dat", &x).m_wMoreParts = 1;
        Entry("", "a.dat").m_wPartIndex = 1;
        Entry("", "b.dat", &x);
        List("\\a.dat\n" + row.listedDigest + "\n\\b.dat\n" + Md5Of(x) + "\n");
        EXPECT_EQ(Run(), 1);
        EXPECT_EQ(NeededPaths(), row.needed);
        EXPECT_EQ(Posted(), std::vector<unsigned>({0, 1, 2, 3}))
            << "every entry counts, examined or not";
    }
}

// A path that comes back after other entries is hashed again, against the same
// listed digest.
TEST_F(CompareTest, PathPlannedTwiceIsJudgedByItsOneListedDigest) {
    const std::string x = "content";
    for (const bool current : {true, false}) {
        SCOPED_TRACE(current ? "current" : "needed");
        m_server.RemoveAllItems();
        m_needed.RemoveAllItems();
        Entry("", "a.dat", &x).m_wMoreParts = 1;
        // b.dat stands between the two parts, so the second a.dat does not directly follow its own
        // path and cannot be skipped as a repetition.
        Entry("", "b.dat", &x);
        Entry("", "a.dat").m_wPartIndex = 1;
        List("\\a.dat\n" + Md5Of(current ? x : "other") + "\n\\b.dat\n" + Md5Of(x) + "\n");
        EXPECT_EQ(Run(), 1);
        EXPECT_EQ(NeededPaths(), current ? std::vector<std::string>{}
                                         : std::vector<std::string>({"a.dat#0", "a.dat#1"}));
    }
}

// The catalogue compared with itself examines the entries it had and appends the
// needed ones after them, with the hashing threads still reading the first ones.
TEST_F(CompareTest, CatalogueComparedWithItselfAppendsCopies) {
    // Several threads are used so that entries are appended while others may still be read; the
    // growing catalogue must not disturb that reading, nor may the appended copies be examined in
    // turn.
    SetCheckThreads(4);
    const std::string x = "content";
    std::string list;
    for (int i = 0; i < 300; ++i) {
        const std::string name = "f" + std::to_string(i) + ".dat";
        Entry("", name, &x);
        list += "\\" + name + "\n" + Md5Of(i % 3 ? x : "other") + "\n";
    }
    List(list);
    EXPECT_EQ(m_server.Compare(m_game, &m_server, &m_progress, m_game + "fix/VersionCheck.vck"), 1);
    // Every third file has a wrong digest, which makes 100 of the 300 needed. They follow the
    // original entries in order: item 302 is the copy of item 6, f6.dat.
    ASSERT_EQ(m_server.GetCount(), 400u);
    for (int i = 0; i < 100; ++i) {
        const CFileItem& copy = *m_server.Items()[300 + i];
        EXPECT_EQ(copy.GetPath(), "f" + std::to_string(3 * i) + ".dat");
        EXPECT_NE(&copy, m_server.Items()[3 * i].get());
    }
}

TEST_F(CompareTest, PathWithoutADotIsNeverNeededUnlessTheGameFolderHasOne) {
    m_server.AddTail(FolderEntry("", "data"));
    Entry("", "README");
    Entry("data\\", "noext");
    EXPECT_EQ(Run(), 1);
    EXPECT_TRUE(m_needed.IsEmpty());
    EXPECT_EQ(Posted(), std::vector<unsigned>({0, 1, 2, 3}));

    m_game = m_dir.Path() + "game.d/";
    MakeFolders(m_game);
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(NeededPaths(), std::vector<std::string>({"data#0", "README#0", "data\\noext#0"}));
}

// The bar shows the share of the entries gone through, also past a few hundred, and
// ends full.
TEST_F(CompareTest, ProgressIsTheShareOfTheEntriesGoneThrough) {
    for (int i = 0; i < 330; ++i) Entry("", "f" + std::to_string(i) + ".dat");
    EXPECT_EQ(Run(), 1);
    std::vector<unsigned> posted = Posted();
    ASSERT_EQ(posted.size(), 331u);
    for (unsigned i = 0; i < posted.size(); ++i) ASSERT_EQ(posted[i], i) << i;
}

TEST_F(CompareTest, ReadOnlyNeededFileBecomesWritableUnlessAttributesAreLeft) {
    const std::string x = "content";
    Entry("", "needed.dat", &x);
    Entry("", "current.dat", &x);
    List("\\needed.dat\n" + Md5Of("new") + "\n\\current.dat\n" + Md5Of(x) + "\n");
    for (const char* name : {"needed.dat", "current.dat"})
        ASSERT_TRUE(os::SetFileAttributes(m_game + name, os::FILE_ATTRIBUTE_READONLY));

    // This run has to come first, because the second one changes the attribute whose survival is
    // checked here.
    EXPECT_EQ(Run(/*leaveAttributes=*/true), 1);
    EXPECT_EQ(NeededPaths(), std::vector<std::string>({"needed.dat#0"}));
    EXPECT_EQ(os::GetFileAttributes(m_game + "needed.dat"), os::FILE_ATTRIBUTE_READONLY);

    m_needed.RemoveAllItems();
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(NeededPaths(), std::vector<std::string>({"needed.dat#0"}));
    EXPECT_EQ(os::GetFileAttributes(m_game + "needed.dat"), os::FILE_ATTRIBUTE_NORMAL);
    // Only a file that will be replaced is made writable; the current one keeps its attribute.
    EXPECT_EQ(os::GetFileAttributes(m_game + "current.dat"), os::FILE_ATTRIBUTE_READONLY);
}

// Sets or clears the immutable flag, under which not even the owner can change the
// file's mode; false where the file system or the rights do not allow it.
bool SetImmutable(const std::string& path, bool on) {
    // Read access is enough for the flag calls, and asking for write access would fail for an
    // ordinary user, since the file is read-only by then.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        // The flags are read first and a single bit is changed, so that other flags of the file
        // survive.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return ok;
}

TEST_F(CompareTest, ReadOnlyAttributeThatCannotBeClearedAbandonsTheComparison) {
    const std::string x = "content";
    Entry("", "first.dat");
    Entry("", "locked.dat", &x);
    Entry("", "later.dat");
    List("\\locked.dat\n" + Md5Of("new") + "\n");
    const std::string locked = m_game + "locked.dat";
    ASSERT_TRUE(os::SetFileAttributes(locked, os::FILE_ATTRIBUTE_READONLY));
    if (!SetImmutable(locked, true)) GTEST_SKIP() << "no immutable files here";
    int result = Run();
    SetImmutable(locked, false);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(NeededPaths(), std::vector<std::string>({"first.dat#0"}));
    EXPECT_EQ(m_rec.Boxes(),
              std::vector<std::string>({"locked.dat is read-only and can not be made writable."}));
}

TEST_F(CompareTest, RefusedPathAbandonsBeforeTouchingTheFile) {
    // A read-only file outside the game folder would be made writable otherwise.
    WriteText(m_dir / "outside.dat", "x");
    ASSERT_TRUE(os::SetFileAttributes(m_dir / "outside.dat", os::FILE_ATTRIBUTE_READONLY));
    struct Row {
        std::string folder, name, package, shown;
    };
    // The last column is the text expected in the box: the path, or the package name in the last
    // two rows, where the path itself is fine. The name with a zero byte is built with its length
    // of 10, as the constructor would otherwise stop after "x.dat", and the byte is shown as \x00.
    const Row rows[] = {
        {"..\\", "outside.dat", "", "..\\outside.dat"},
        {"data/../../", "outside.dat", "", "data/../../outside.dat"},
        {"", "../outside.dat", "", "../outside.dat"},
        {"\\tmp\\", "x.dat", "", "\\tmp\\x.dat"},
        {"/tmp/", "x.dat", "", "/tmp/x.dat"},
        {"C:\\", "x.dat", "", "C:\\x.dat"},
        {"", std::string("x.dat\0.exe", 10), "", "x.dat\\x00.exe"},
        {"", "x.dat", "..\\..\\outside.dat", "..\\..\\outside.dat"},
        {"", "x.dat", "/etc/passwd", "/etc/passwd"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shown);
        m_server.RemoveAllItems();
        m_needed.RemoveAllItems();
        m_rec.Clear();
        // A harmless missing file goes first, to show that entries handled before the refusal are
        // kept.
        Entry("", "before.dat");
        Entry(row.folder, row.name, nullptr, row.package);
        EXPECT_EQ(Run(), 0);
        EXPECT_EQ(m_rec.Boxes(), std::vector<std::string>({"Refused File Path\n" + row.shown}));
        EXPECT_EQ(NeededPaths(), std::vector<std::string>({"before.dat#0"}));
        EXPECT_EQ(os::GetFileAttributes(m_dir / "outside.dat"), os::FILE_ATTRIBUTE_READONLY);
    }
}

TEST_F(CompareTest, NoServerCatalogueIsAbandonedAtOnce) {
    EXPECT_EQ(m_needed.Compare(m_game, nullptr, &m_progress, m_game + "fix/VersionCheck.vck"), 0);
    // Not even the first status text appears, so the check comes before anything is shown.
    EXPECT_TRUE(m_rec.Events().empty());
}

TEST_F(CompareTest, ListTooLargeToHoldIsAnError) {
    std::string text;
    // The loop includes the limit itself, which gives one pair more than the list may hold.
    for (size_t i = 0; i <= CVersionList::kMaxPairs; ++i) text += "a\nb\n";
    List(text);
    Entry("", "a.dat");
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(m_rec.Boxes(), std::vector<std::string>(
                                 {"Cannot Read Version List\n" + m_game + "fix/VersionCheck.vck"}));
}

// The list is read once, not once per entry: with few file handles left, every
// listed file is still judged by its digest.
TEST_F(CompareTest, ManyEntriesNeedNoMoreFileHandlesThanOne) {
    const std::string x = "content";
    std::string list;
    for (int i = 0; i < 300; ++i) {
        std::string name = "f" + std::to_string(i) + ".dat";
        Entry("", name, &x);
        list += "\\" + name + "\n" + Md5Of(i % 2 ? x : "other") + "\n";
    }
    List(list);
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    // Only the soft limit is lowered, so the process may raise it again afterwards. 40 handles are
    // far fewer than the 300 entries, so one left open per entry would soon make files unreadable
    // and the count of 150 wrong.
    low.rlim_cur = 40;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    int result = Run();
    // Restored before the checks, so that reporting and later tests have their handles back.
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(m_needed.GetCount(), 150u);
}

// Everything the comparison does that can be seen from outside.
struct CompareOutcome {
    // Two runs are compared field by field, so a difference is reported under the name of what
    // differs.
    int result = 0;
    std::vector<std::string> sequence, needed, fetched, attributes;
};

// An installation with every kind of entry, many times over, so that the files are
// hashed far ahead of the entry examined; it ends at a refused path when asked to, with
// more entries after it.
class CompareOrderTest : public CompareTest {
protected:
    // `longList`: the list begins with many pairs of other paths, so that the hashing
    // threads reach the files while it is still being read.
    void Build(bool refuse, bool longList = false) {
        // A run makes needed read-only files writable, so the installation is rebuilt from
        // nothing; otherwise a second run would start from other attributes than the first.
        std::filesystem::remove_all(m_game);
        MakeFolders(m_game);
        m_server.RemoveAllItems();
        m_server.m_compressList.RemoveAll();
        m_server.m_compressList.AddTail(PackageEntry("pk", "done.fix", 5));
        m_server.m_compressList.AddTail(PackageEntry("pk", "fresh.fix", 5));
        WriteText(m_game + "_Temp/done.fix", "12345");
        m_server.AddTail(FolderEntry("", "data"));
        std::string list;
        auto listed = [&](const std::string& path, const std::string& bytes) {
            list += "\\" + path + "\n" + Md5Of(bytes) + "\n";
        };
        if (longList) {
            const std::string digest = Md5Of("elsewhere");
            // These pairs match no entry and only lengthen the reading. Together with the real
            // ones they must stay within CVersionList::kMaxPairs, or the run would end in an
            // error.
            for (int i = 0; i < 50000; ++i)
                list += "\\other\\o" + std::to_string(i) + ".dat\n" + digest + "\n";
        }
        constexpr int kGroups = 30;
        for (int k = 0; k < kGroups; ++k) {
            // With 30 groups the refused entry comes before group 26, so four full groups follow
            // it. Files there may be hashed ahead, but nothing about them may become visible.
            if (refuse && k == kGroups - 4) Entry("..\\", "outside.dat");
            // Groups 0, 7, 14, 21 and 28 get a little over 300000 bytes, the others 100 per group
            // number. Group 0 thus has a large file, not an empty one.
            const std::string n = std::to_string(k);
            // Current, a few larger than the digest's stream buffer.
            std::string current(k % 7 == 0 ? 300000 + k : 100 * k, static_cast<char>('a' + k % 26));
            Entry("data\\", "c" + n + ".dat", &current, "fresh.fix");
            listed("data\\c" + n + ".dat", current);
            // Changed since the release, needed.
            Entry("data\\", "o" + n + ".dat", &current, k % 2 ? "done.fix" : "fresh.fix");
            listed("data\\o" + n + ".dat", current + "new");
            // Not listed: current when it can be read.
            Entry("", "u" + n + ".dat", &current);
            // Missing, traced; its package unknown every third time.
            Entry("", "m" + n + ".dat", nullptr, k % 3 ? "fresh.fix" : "unknown" + n + ".fix");
            // Three parts of one file, current or not.
            Entry("", "part" + n + ".dat", &current).m_wMoreParts = 1;
            Entry("", "part" + n + ".dat").m_wPartIndex = 1;
            Entry("", "part" + n + ".dat").m_wPartIndex = 2;
            // In even groups the listed digest is wrong and all three parts are needed; in odd
            // groups the first is current and the next two are skipped as repetitions.
            listed("part" + n + ".dat", k % 2 ? current : "other");
            // No dot, then a path seen before it.
            Entry("", "NODOT" + n);
            Entry("", "part" + n + ".dat");
            // Read-only, current or needed.
            Entry("", "ro" + n + ".dat", &current);
            // Needed in groups 0, 3, 6 and so on, where the attribute is cleared; elsewhere it
            // must survive the run.
            listed("ro" + n + ".dat", k % 3 ? current : "old");
            EXPECT_TRUE(os::SetFileAttributes(m_game + "ro" + n + ".dat",
                                              os::FILE_ATTRIBUTE_READONLY));
            if (k % 5 == 0) {
                mkdir((m_game + "f" + n + ".d").c_str(), 0755);
                Entry("", "f" + n + ".d");
            }
            // A listed folder and FIFOs, listed or not: needed, never read.
            if (k % 5 == 1) {
                mkdir((m_game + "g" + n + ".d").c_str(), 0755);
                Entry("", "g" + n + ".d");
                listed("g" + n + ".d", "folder");
                EXPECT_EQ(mkfifo((m_game + "q" + n + ".dat").c_str(), 0644), 0);
                Entry("", "q" + n + ".dat");
                // Of the groups with a FIFO, 1, 11 and 21 list it, while 6, 16 and 26 do not.
                if (k % 2) listed("q" + n + ".dat", "pipe");
            }
        }
        List(list);
    }

    // Expects a fresh Build beforehand. Everything a former run left in the recorder, the traces
    // and the needed catalogue is cleared, so the outcome holds this run alone.
    CompareOutcome RunWith(unsigned threads) {
        SetCheckThreads(threads);
        m_rec.Clear();
        m_traces.clear();
        m_needed.RemoveAllItems();
        m_needed.m_compressList.RemoveAll();
        // Traces in their place among the texts, posts and boxes.
        std::mutex mutex;
        std::vector<std::string> log;
        // Replaces the fixture's sink for the duration of the run, so that traces and window
        // events land in one log and their order relative to each other can be compared.
        os::TraceSink previous = os::SetTraceSink([&](const std::string& text) {
            // The sink and the observer share the log, and the run uses several threads, so both
            // take the lock before appending.
            std::lock_guard lock(mutex);
            log.push_back("trace " + text);
        });
        m_rec.SetObserver([&](const RecordedEvent& e) -> gui::LRESULT {
            std::lock_guard lock(mutex);
            if (e.kind == RecordedEvent::Kind::Status) log.push_back("status " + e.text);
            if (e.kind == RecordedEvent::Kind::Post) log.push_back("post " + std::to_string(e.wParam));
            if (e.kind == RecordedEvent::Kind::Box) log.push_back("box " + e.text);
            return 0;
        });
        CompareOutcome out;
        out.result = Run();
        // Observer and sink hold references to the local mutex and log, so both are removed before
        // the function returns.
        m_rec.SetObserver({});
        os::SetTraceSink(previous);
        out.sequence = log;
        out.needed = NeededPaths();
        out.fetched = FetchList();
        // Read after the run and for the whole server catalogue, so an attribute changed on an
        // entry beyond the refused one would be noticed.
        for (const auto& e : m_server.Items()) {
            std::string path = m_game + e->GetPath();
            out.attributes.push_back(e->GetPath() + " " +
                                     std::to_string(os::GetFileAttributes(path)));
        }
        return out;
    }
};

// Texts, progress, boxes, traces, attribute changes and the needed catalogue come out
// exactly as when every file is hashed in turn, however many threads hash them.
TEST_F(CompareOrderTest, ThreadsChangeNothingThatCanBeSeen) {
    for (const auto& [refuse, longList] :
         {std::pair{false, false}, std::pair{true, false}, std::pair{false, true}}) {
        SCOPED_TRACE(refuse ? "ends at a refused path" : "runs to the end");
        SCOPED_TRACE(longList ? "files hashed while the list is read" : "list read first");
        Build(refuse, longList);
        // One thread hashes the files in turn and sets the standard for the other counts.
        const CompareOutcome sequential = RunWith(1);
        EXPECT_EQ(sequential.result, refuse ? 0 : 1);
        EXPECT_EQ(m_rec.Boxes().size(), refuse ? 1u : 0u);
        // Makes sure the reference run really holds a trace and a needed read-only file; two empty
        // outcomes would agree as well and prove nothing.
        EXPECT_NE(std::find(sequential.sequence.begin(), sequential.sequence.end(),
                            "trace open fail file = " + m_game + "m0.dat\n"),
                  sequential.sequence.end());
        EXPECT_FALSE(sequential.needed.empty());
        EXPECT_NE(std::find(sequential.needed.begin(), sequential.needed.end(), "ro0.dat#0"),
                  sequential.needed.end());
        for (unsigned threads : {2u, 3u, 8u}) {
            SCOPED_TRACE("threads " + std::to_string(threads));
            Build(refuse, longList);
            const CompareOutcome parallel = RunWith(threads);
            EXPECT_EQ(parallel.result, sequential.result);
            EXPECT_EQ(parallel.sequence, sequential.sequence);
            EXPECT_EQ(parallel.needed, sequential.needed);
            EXPECT_EQ(parallel.fetched, sequential.fetched);
            EXPECT_EQ(parallel.attributes, sequential.attributes);
        }
    }
}

// A stop while a file of a terabyte is being hashed ends the comparison at once, with
// nothing more shown: the hashing threads do not read to the end of it first.
TEST_F(CompareTest, StopDoesNotWaitForTheDigestOfAHugeFile) {
    const std::string a = "alpha", empty;
    Entry("", "a.dat", &a);
    Entry("", "huge.dat", &empty);
    Entry("", "b.dat", &a);
    std::error_code error;
    std::filesystem::resize_file(m_game + "huge.dat", uint64_t(1) << 40, error);
    if (error) GTEST_SKIP() << "no sparse terabyte file here: " << error.message();
    List("\\huge.dat\n" + Md5Of("") + "\n");
    for (unsigned threads : {1u, 4u}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        SetCheckThreads(threads);
        m_rec.Clear();
        std::atomic<bool> stop{false};
        m_rec.SetObserver([&](const RecordedEvent& e) -> gui::LRESULT {
            if (e.kind == RecordedEvent::Kind::Status && e.text == "Checking huge.dat") stop = true;
            return 0;
        });
        EXPECT_EQ(m_needed.Compare(m_game, &m_server, &m_progress, m_game + "fix/VersionCheck.vck",
                                   false, &stop),
                  0);
        m_rec.SetObserver({});
        EXPECT_EQ(Sequence(),
                  (std::vector<std::string>{"status Version Checking", "status Checking a.dat",
                                            "post 0/3", "status Checking huge.dat", "post 1/3"}));
        EXPECT_TRUE(m_needed.IsEmpty());
    }
}

TEST(AddCompressItemTest, ReplacesByExactNameOrAppends) {
    CFileManager done;
    // A null item is ignored and leaves the list empty.
    done.AddCompressItem(nullptr);
    EXPECT_TRUE(done.m_compressList.IsEmpty());

    auto first = PackageEntry("a", "pack1.fix", 10);
    done.AddCompressItem(first.get());
    auto update = PackageEntry("b", "pack1.fix", 20);
    // A field that the first item did not set, to show that the whole entry is taken over and not
    // just folder and size.
    update->m_dwReserved2 = 7;
    done.AddCompressItem(update.get());
    // The equal name replaces the entry in place instead of adding a second one, and the list
    // keeps its own copy, so the caller still owns what it passed.
    ASSERT_EQ(done.m_compressList.GetCount(), 1u);
    const CCompressItem& kept = *done.m_compressList.Items()[0];
    EXPECT_EQ(kept.m_strFolder, "b");
    EXPECT_EQ(kept.m_status.m_size, 20u);
    EXPECT_EQ(kept.m_dwReserved2, 7u);
    EXPECT_NE(&kept, update.get());

    auto other = PackageEntry("a", "Pack1.fix", 30);  // letter case counts
    done.AddCompressItem(other.get());
    EXPECT_EQ(done.m_compressList.GetCount(), 2u);
}

}  // namespace
