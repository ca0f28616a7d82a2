#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "formats/FileManager.h"
#include "platform/gui/RecordingBackend.h"
#include "platform/os/FileSystem.h"
#include "platform/os/Trace.h"
#include "tests/formats/PackageFixture.h"
#include "tests/support/TempDir.h"

namespace {

using gui::RecordedEvent;
using testing_support::Chunk;
using testing_support::CPackage;
using testing_support::CTempDir;
using testing_support::DictionaryStream;
using testing_support::FileEntry;
using testing_support::FolderEntry;
using testing_support::Le32;
using testing_support::RawChunk;
using testing_support::ReadText;
using testing_support::WriteText;

// Stands for an absent file in comparisons, so that a file which is not there differs from one
// that is there but empty.
constexpr const char* kMissing = "<missing>";

// Bytes that compress, but not to nothing.
std::string Data(size_t size, unsigned seed) {
    // A linear congruential generator on 32-bit unsigned arithmetic, whose wrap-around is well
    // defined. The same seed gives the same bytes on every run, and different seeds keep the parts
    // of a joined file apart. Three bits pick one of eight letters and one more bit may add 1, so
    // the output stays within 'a' to 'i'.
    std::string out(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        out[i] = static_cast<char>("abcdefgh"[(x >> 16) & 7] + ((x >> 24) & 1));
    }
    return out;
}

// Uses lstat, so a symbolic link counts as existing even when its target does not.
bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Every name below `folder`, recursively, with folders marked by a trailing "/".
std::set<std::string> Listing(const std::string& folder, const std::string& prefix = "") {
    // Names are appended directly, so `folder` must end in "/" and `prefix` must be empty or end
    // in "/". The set sorts the names, which makes comparisons independent of the order readdir
    // gives. A folder that cannot be opened yields an empty set, not an error.
    std::set<std::string> out;
    DIR* dir = opendir((folder + prefix).c_str());
    if (!dir) return out;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        // lstat does not follow links, so a link to a folder is listed as a plain name and the
        // recursion cannot run in a circle through it.
        lstat((folder + prefix + name).c_str(), &st);
        if (S_ISDIR(st.st_mode)) {
            out.insert(prefix + name + "/");
            for (const std::string& sub : Listing(folder, prefix + name + "/")) out.insert(sub);
        } else {
            out.insert(prefix + name);
        }
    }
    closedir(dir);
    return out;
}

// Gives each test a new game folder with the package folder "_Temp/" inside it, a backend that
// records windows calls in place of showing them, and a catalogue to fill. The usual order is to
// build a package, write it with Package, list entries with Add, and then call Run.
class ExtractTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The sink captures `this`, so it must not stay set once the fixture is gone. The earlier
        // sink is kept here and put back in TearDown.
        m_previousSink = os::SetTraceSink([this](const std::string& t) { m_traces.push_back(t); });
        mkdir(m_game.c_str(), 0755);
        // The temp folder lies inside the game folder and mkdir makes one level only, so the game
        // folder has to come first. This is also why "_Temp/" turns up in the listings of the game
        // folder.
        mkdir(m_temp.c_str(), 0755);
    }
    void TearDown() override { os::SetTraceSink(m_previousSink); }

    // Writes the package's bytes as they are at this moment, so it has to come after the last run
    // was added.
    void Package(const std::string& name, const CPackage& package) {
        WriteText(m_temp + name, package.bytes);
    }
    // Puts a file in place as if an earlier update had installed it, making its folders first. The
    // folder goes into a shell command in single quotes, so a path used here must not contain one.
    // The ASSERT leaves only this helper and not the calling test, though it still marks the test
    // as failed.
    void Install(const std::string& path, const std::string& bytes) {
        std::string local = os::ToLocalPath(m_game + path);
        std::string folder = local.substr(0, local.rfind('/'));
        std::string cmd = "mkdir -p '" + folder + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
        WriteText(local, bytes);
    }
    // Gives the file's content, or kMissing when there is no such file, so that one comparison
    // covers both presence and content.
    std::string Installed(const std::string& path) const {
        std::string local = os::ToLocalPath(m_game + path);
        return Exists(local) ? ReadText(local) : kMissing;
    }
    // Returns the listed item so that a test can go on to set its times or attribute. The
    // reference is good only while the catalogue holds the item, so it must not be used after
    // RemoveAllItems.
    CFileItem& Add(std::shared_ptr<CFileItem> item) {
        m_needed.AddTail(item);
        return *item;
    }
    // The tests expect 1 when the extraction had no error and 0 when it had one, even if it went
    // on to install later files. `done` is optional and receives the entries of the files that
    // were extracted.
    int Run(CFileManager* done = nullptr) {
        return m_needed.Extract(m_temp, m_game, done, &m_progress);
    }
    // Keeps only the progress messages sent to this fixture's progress window, in the order they
    // were posted. Each pair holds the number of files begun and the number of files in all, so
    // {1, 2} means the first of two.
    std::vector<std::pair<unsigned, long>> Posted() const {
        std::vector<std::pair<unsigned, long>> out;
        for (const RecordedEvent& e : m_rec.Events())
            if (e.kind == RecordedEvent::Kind::Post && e.msg == gui::WM_UPDATE_PROGRESS &&
                e.wnd == m_progress.Handle())
                out.emplace_back(static_cast<unsigned>(e.wParam), static_cast<long>(e.lParam));
        return out;
    }

    // The order of these members matters, because members are initialised in the order of
    // declaration: m_game is built from m_dir, m_temp from m_game, and m_progress from m_rec.
    CTempDir m_dir;
    std::string m_game = m_dir.Path() + "game/";
    std::string m_temp = m_game + "_Temp/";
    gui::CRecordingBackend m_rec;
    gui::CRecordingProgressWindow m_progress{m_rec};
    CFileManager m_needed;
    std::vector<std::string> m_traces;
    os::TraceSink m_previousSink;
};

TEST_F(ExtractTest, RunOfChunksBuildsTheFileWithItsStatus) {
    const std::string big = Data(150 * 1024, 1), small = Data(300, 2);
    CPackage pack;
    CPackage::Run bigRun = pack.Add(big);  // 100 KiB and 50 KiB
    CPackage::Run smallRun = pack.Add(small);
    Package("p1.fix", pack);
    Install("data\\big.dat", "old");
    CFileItem& e = Add(FileEntry("data\\", "big.dat", "p1.fix", bigRun, big.size()));
    e.m_status.m_mtime = CTime(1187654400);
    e.m_status.m_atime = CTime(1187654500);
    Add(FileEntry("", "small.dat", "p1.fix", smallRun, small.size()));

    CFileManager done;
    EXPECT_EQ(Run(&done), 1);
    os::CFileStatus status;  // before the file is read, which moves its access time
    ASSERT_TRUE(os::GetStatus(m_game + "data/big.dat", status));
    EXPECT_EQ(status.m_mtime, 1187654400);
    EXPECT_EQ(status.m_atime, 1187654500);
    EXPECT_EQ(Installed("data\\big.dat"), big);
    EXPECT_EQ(Installed("small.dat"), small);
    EXPECT_TRUE(m_rec.Boxes().empty());

    // Files begun, each count once: the second chunk of the first file shows nothing
    // new, and the second file's count, held back or not, is the last message.
    const std::vector<std::pair<unsigned, long>> posted = {{1, 2}, {2, 2}};
    EXPECT_EQ(Posted(), posted);
    uint32_t first = 8 + static_cast<uint32_t>(Chunk(big.substr(0, 102400)).size() - 8);
    std::vector<std::string> traces = {
        "new File\n", std::to_string(first) + " " + std::to_string(bigRun.length - first) + "\n",
        std::to_string(bigRun.length) + " 0\n", "new File\n",
        std::to_string(smallRun.offset + smallRun.length) + " 0\n"};
    EXPECT_EQ(m_traces, traces);
    // Nothing but the files themselves is left in the game folder.
    EXPECT_EQ(Listing(m_game), std::set<std::string>({"_Temp/", "_Temp/p1.fix", "data/",
                                                      "data/big.dat", "small.dat"}));
    ASSERT_EQ(done.GetCount(), 2u);
    EXPECT_EQ(done.Items()[0]->GetPath(), "data\\big.dat");
    EXPECT_NE(done.Items()[0].get(), &e);
}

// Joins one file out of 5000, 7000 and 100 bytes that lie in two packages and are cut into chunks
// of different sizes. Neither the order of the list nor the case of the names may matter.
TEST_F(ExtractTest, ThreePartsOverTwoPackagesJoinInPartOrder) {
    const std::string a = Data(5000, 3), b = Data(7000, 4), c = Data(100, 5);
    CPackage p1, p2;
    CPackage::Run ra = p1.Add(a, 1024);
    // Moves the following runs away from offset 0, so a reader that ignored the run's offset would
    // unpack the wrong bytes.
    p2.Add(Data(10, 9));  // runs of other files come first in this one
    CPackage::Run rb = p2.Add(b, 4096);
    CPackage::Run rc = p2.Add(c);
    Package("p1.fix", p1);
    Package("p2.fix", p2);
    // 5000 + 7000 + 100 = 12100, the size of the joined file. Only the entry of part 2 carries it.
    // The other two say 1 and 2, which would fail the size test if they were used.
    uint32_t size = static_cast<uint32_t>(a.size() + b.size() + c.size());
    // Listed out of order, in other letter case; only the last part's size is tested.
    Add(FileEntry("Data\\", "JOINED.dat", "p2.fix", rc, size, 2, 0));
    // The last two arguments are the part index and the mark that a further part follows. Parts 0
    // and 1 carry the mark, and part 2, listed first, does not.
    Add(FileEntry("data\\", "joined.dat", "p1.fix", ra, 1, 0, 1));
    Add(FileEntry("DATA\\", "Joined.dat", "p2.fix", rb, 2, 1, 1));

    CFileManager done;
    // This older entry differs from the new ones only in letter case and must be dropped, while
    // the entry for other.dat must survive.
    done.AddTail(FileEntry("data\\", "JOINED.DAT", "old.fix", {0, 0}, 0));
    done.AddTail(FileEntry("data\\", "other.dat", "old.fix", {0, 0}, 0));
    // Three entries make one file, because a file is counted by its part 0.
    EXPECT_EQ(m_needed.CountFilesToExtract(), 1);
    EXPECT_EQ(Run(&done), 1);
    EXPECT_EQ(Installed("data\\joined.dat"), a + b + c);
    EXPECT_TRUE(m_rec.Boxes().empty());
    // The done catalogue's entries of that file are replaced by all its parts, in list order.
    std::vector<std::string> donePaths;
    for (const auto& item : done.Items())
        donePaths.push_back(item->GetPath() + "#" + std::to_string(item->m_wPartIndex));
    EXPECT_EQ(donePaths, std::vector<std::string>({"data\\other.dat#0", "Data\\JOINED.dat#2",
                                                   "data\\joined.dat#0", "DATA\\Joined.dat#1"}));
}

// A run of length 0 with a stated size of 0 is a valid empty file. It must replace the old content
// and still get its recorded time.
TEST_F(ExtractTest, EmptyFileFromAnEmptyRun) {
    CPackage pack;
    pack.Add("tiny");
    Package("p.fix", pack);
    Install("empty.dat", "old content");
    CFileItem& e = Add(FileEntry("", "empty.dat", "p.fix", {0, 0}, 0));
    e.m_status.m_mtime = CTime(1000000000);
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(Installed("empty.dat"), "");
    os::CFileStatus status;
    ASSERT_TRUE(os::GetStatus(m_game + "empty.dat", status));
    EXPECT_EQ(status.m_mtime, 1000000000);
    // Progress is posted per chunk, and an empty run has none.
    EXPECT_TRUE(Posted().empty());
}

// A folder entry makes just its last level, whereas a file entry makes the whole path leading to
// it.
TEST_F(ExtractTest, FolderEntryMakesOneLevelFileEntryAllOfThem) {
    CPackage pack;
    CPackage::Run run = pack.Add("deep");
    Package("p.fix", pack);
    Add(FolderEntry("", "top"));
    Add(FolderEntry("top\\", "sub"));
    // Its parents do not exist, so nothing is made for this entry. That is no error either: Run
    // still returns 1, and the listing below has no "missing/".
    Add(FolderEntry("missing\\parent\\", "leaf"));
    Add(FolderEntry("", "top"));  // exists already: passed over
    Add(FileEntry("x\\y\\z\\", "f.dat", "p.fix", run, 4));
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(Listing(m_game), std::set<std::string>({"_Temp/", "_Temp/p.fix", "top/", "top/sub/",
                                                      "x/", "x/y/", "x/y/z/", "x/y/z/f.dat"}));
    EXPECT_EQ(Installed("x\\y\\z\\f.dat"), "deep");
}

// The files of one folder make its path once; a folder that goes away before the next
// of its files (removed by the player meanwhile) is made again for that file.
TEST_F(ExtractTest, FolderRemovedBetweenTwoOfItsFilesIsMadeAgain) {
    CPackage pack;
    CPackage::Run first = pack.Add("first"), second = pack.Add("second");
    Package("p.fix", pack);
    Add(FileEntry("a\\b\\", "one.dat", "p.fix", first, 5));
    Add(FileEntry("a\\b\\", "two.dat", "p.fix", second, 6));
    // rmdir succeeds only on an empty folder, so `removed` becoming true also proves that the file
    // being written has no name in its folder yet.
    bool removed = false;
    m_rec.SetObserver([&](const RecordedEvent& e) -> gui::LRESULT {
        // The first file's chunk is in; its new file has no name yet, so the folder is
        // empty and goes.
        if (!removed && e.kind == RecordedEvent::Kind::Post && e.msg == gui::WM_UPDATE_PROGRESS)
            removed = rmdir(os::ToLocalPath(m_game + "a\\b").c_str()) == 0;
        return 0;
    });
    EXPECT_EQ(Run(), 1);
    // The observer holds a reference to the local `removed`, while the backend lives on in the
    // fixture, so it is taken off before the test body ends.
    m_rec.SetObserver(nullptr);
    EXPECT_TRUE(removed);
    EXPECT_TRUE(m_rec.Boxes().empty()) << testing::PrintToString(m_rec.Boxes());
    EXPECT_EQ(Installed("a\\b\\one.dat"), "first");
    EXPECT_EQ(Installed("a\\b\\two.dat"), "second");
}

// The attribute has to give way for the replacement and be there again afterwards, since the entry
// records it as well.
TEST_F(ExtractTest, ReadOnlyInstalledFileIsReplacedAndGetsTheRecordedAttribute) {
    CPackage pack;
    CPackage::Run run = pack.Add("new bytes");
    Package("p.fix", pack);
    Install("ro.dat", "old");
    ASSERT_TRUE(os::SetFileAttributes(m_game + "ro.dat", os::FILE_ATTRIBUTE_READONLY));
    Add(FileEntry("", "ro.dat", "p.fix", run, 9)).m_status.m_attribute =
        os::FILE_ATTRIBUTE_READONLY;
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(Installed("ro.dat"), "new bytes");
    EXPECT_EQ(os::GetFileAttributes(m_game + "ro.dat") & os::FILE_ATTRIBUTE_READONLY,
              os::FILE_ATTRIBUTE_READONLY);
}

// The catalogue has no mode: an updated game client stays startable, and a new program
// (an ELF file or a script) can be started; a new data file is an ordinary file.
TEST_F(ExtractTest, ProgramsStayAndBecomeExecutable) {
    // umask can be read only by setting it, so it is set to 0 and put back at once. The expected
    // modes of new files depend on it: with a mask of 022, a new program gets 0755 and a new data
    // file 0644.
    const mode_t mask = umask(0);
    umask(mask);
    const std::string script = "#!/bin/sh\necho v2\n";
    // The literal is split after \x7f because E is a hex digit and would otherwise become part of
    // the escape. The length of 7 covers the four magic bytes and the three that follow them.
    const std::string elf = std::string("\x7f" "ELF\x02\x01\x01", 7) + Data(3000, 13);
    const struct Row {
        const char* path;
        std::string bytes;
        mode_t installed;  // 0: not installed
        // For an installed file this equals its old mode. For a new file it follows from the
        // content: "#!" or the ELF magic gives an executable, but a first line that merely starts
        // with "#" does not.
        mode_t expected;
    } rows[] = {
        {"Skyvault.exe", script, 0755, 0755},
        {"bin\\helper", elf, 0750, 0750},
        {"data\\kept.cfg", "plain", 0600, 0600},
        {"new.exe", script, 0, 0777 & ~mask},
        {"bin\\new-tool", elf, 0, 0777 & ~mask},
        {"data\\new.cfg", "#not a script", 0, 0666 & ~mask},
    };
    CPackage pack;
    for (const Row& row : rows) {
        const std::string path = row.path;
        // Splits the path behind its last backslash, so "bin\helper" becomes the folder "bin\" and
        // the name "helper". A path without a backslash has an empty folder.
        const size_t slash = path.rfind('\\');
        const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
        Add(FileEntry(folder, path.substr(folder.size()), "p.fix", pack.Add(row.bytes),
                      row.bytes.size()));
        if (row.installed) {
            Install(row.path, "installed");
            ASSERT_EQ(chmod(os::ToLocalPath(m_game + row.path).c_str(), row.installed), 0);
        }
    }
    Package("p.fix", pack);
    ASSERT_EQ(Run(), 1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(Installed(row.path), row.bytes);
        struct stat st;
        ASSERT_EQ(stat(os::ToLocalPath(m_game + row.path).c_str(), &st), 0);
        // The mask drops the file type bits from st_mode and keeps the permissions together with
        // the set-id and sticky bits.
        EXPECT_EQ(st.st_mode & 07777, row.expected) << std::oct << (st.st_mode & 07777);
    }
}

// Part 1 is listed but part 0 is not, so there is no file to begin. The entry is passed over
// without a message, and the run still counts as a success.
TEST_F(ExtractTest, PartsWithoutTheirFirstPartAreNeverUnpacked) {
    CPackage pack;
    CPackage::Run run = pack.Add("orphan");
    Package("p.fix", pack);
    Add(FileEntry("", "orphan.dat", "p.fix", run, 6, 1, 0));
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(Installed("orphan.dat"), kMissing);
    EXPECT_TRUE(Posted().empty());
}

// Folders do not count, and a file in several parts counts once. One single file and one file of
// three parts therefore give 2.
TEST_F(ExtractTest, CountsFilesByTheirFirstPart) {
    Add(FolderEntry("", "a"));
    Add(FolderEntry("a\\", "b"));
    Add(FileEntry("", "single.dat", "p", {0, 0}, 0));
    // Parts 0 and 1 announce a further part, and part 2 ends the file.
    for (uint16_t part = 0; part < 3; ++part)
        Add(FileEntry("", "three.dat", "p", {0, 0}, 0, part, part < 2));
    EXPECT_EQ(m_needed.CountFilesToExtract(), 2);
}

// Each damaged package: its messages, then the file stays as installed, the package is
// removed from the temp folder so that it is fetched again, and the extraction stops.
TEST_F(ExtractTest, DamagedPackageLeavesTheInstalledFileAndIsDeleted) {
    const std::string data = Data(4000, 6);
    const std::string good = Chunk(data);
    // A chunk is an 8-byte header, holding the stored length and then the original length,
    // followed by the compressed stream. Cutting off the header lets the rows below pair the
    // stream with false lengths.
    const std::string stream = good.substr(8);
    const uint32_t c = static_cast<uint32_t>(stream.size()), o = static_cast<uint32_t>(data.size());
    std::string flipped = stream;
    // Starts at index 2 to leave the two bytes of the zlib header alone, so the damage lies in the
    // compressed data and not in the stream's format mark.
    for (size_t i = 2; i < flipped.size(); i += 7) flipped[i] = static_cast<char>(~flipped[i]);
    std::string badCheck = stream;
    // The last byte belongs to the checksum that ends a zlib stream. The data itself still
    // decompresses in full, and only the final check can tell that something is wrong.
    badCheck.back() = static_cast<char>(badCheck.back() ^ 0x40);
    const std::string dict = DictionaryStream(data);

    struct Row {
        const char* name;
        std::string package;  // the package file's bytes
        uint32_t offset, length;
        std::vector<std::string> boxes;  // "WF": wrong format, "UE": uncompress error
    };
    // The good package is c + 8 bytes long, and the rows work around that number. A run of c + 9
    // asks for one byte too many, and a run of c + 7 is one byte too short for its chunk. The run
    // of c + 16 spans a bare header and the good chunk behind it. A run outside the package gives
    // the format message twice, while a bad chunk gives the uncompress message first.
    const Row rows[] = {
        {"offset beyond the end", good, c + 100, 0, {"WF", "WF"}},
        {"run beyond the end", good, 0, c + 9, {"WF", "WF"}},
        {"damaged stream", RawChunk(c, o, flipped), 0, c + 8, {"UE", "WF"}},
        {"wrong check value", RawChunk(c, o, badCheck), 0, c + 8, {"UE", "WF"}},
        {"preset dictionary",
         RawChunk(static_cast<uint32_t>(dict.size()), o, dict),
         0,
         static_cast<uint32_t>(dict.size() + 8),
         {"UE", "WF"}},
        {"no stored bytes for data", RawChunk(0, o, "") + good, 0, c + 16, {"UE", "WF"}},
        {"chunk longer than its run", good + "pad", 0, c + 7, {"UE", "WF"}},
        {"chunk header cut off", good, 0, 5, {"UE", "WF"}},
        {"stream shorter than stated", RawChunk(c, o + 1, stream), 0, c + 8, {"UE", "WF"}},
        {"stream longer than stated", RawChunk(c, o - 1, stream), 0, c + 8, {"UE", "WF"}},
        {"impossible ratio", RawChunk(c, 0xFFFFFFFFu, stream), 0, c + 8, {"UE", "WF"}},
        {"stream bytes past the file's end", RawChunk(c + 50, o, stream), 0, c + 8, {"UE", "WF"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_rec.Clear();
        m_needed.RemoveAllItems();
        // Has to be written anew for each row, because the run before deleted it.
        WriteText(m_temp + "bad.fix", row.package);
        Install("data\\file.dat", "installed");
        Add(FileEntry("data\\", "file.dat", "bad.fix", {row.offset, row.length}, o));
        // Comes after the damaged file in the list, so its absence later shows that the extraction
        // did not go on.
        Add(FileEntry("", "after.dat", "bad.fix", {0, c + 8}, o));

        EXPECT_EQ(Run(), 0);
        std::vector<std::string> expected;
        for (const std::string& b : row.boxes)
            expected.push_back(b == "WF" ? "bad.fix Wrong Formatted CompressFile"
                                         : "bad.fix Uncompress Error");
        EXPECT_EQ(m_rec.Boxes(), expected);
        EXPECT_EQ(Installed("data\\file.dat"), "installed");
        EXPECT_EQ(Installed("after.dat"), kMissing);  // the extraction stopped
        // "_Temp/" is there but empty: the package was deleted, and no partly written file stayed
        // beside the installed one.
        EXPECT_EQ(Listing(m_game), std::set<std::string>({"_Temp/", "data/", "data/file.dat"}));
    }
}

// A damaged chunk in the middle of a run shows only once the chunks before it are
// written and the file's progress posted, whichever of its parts is damaged.
TEST_F(ExtractTest, DamageInALaterChunkShowsAfterTheChunksBeforeIt) {
    constexpr size_t kChunkSize = 4096, kGood = 3;
    const std::string data = Data(6 * kChunkSize, 13);
    std::string before;  // the sound chunks ahead of the damaged one
    for (size_t i = 0; i < kGood; ++i) before += Chunk(data.substr(i * kChunkSize, kChunkSize));
    const std::string third = Chunk(data.substr(kGood * kChunkSize, kChunkSize));
    const std::string stream = third.substr(8);
    const uint32_t c = static_cast<uint32_t>(stream.size());
    std::string flipped = stream;
    for (size_t i = 2; i < flipped.size(); i += 5) flipped[i] = static_cast<char>(~flipped[i]);
    std::string after;
    for (size_t i = kGood + 1; i < 6; ++i) after += Chunk(data.substr(i * kChunkSize, kChunkSize));

    const struct {
        const char* name;
        std::string chunks;
    } rows[] = {
        {"damaged stream", before + RawChunk(c, kChunkSize, flipped) + after},
        {"stated length off by one", before + RawChunk(c, kChunkSize + 1, stream) + after},
        {"chunk longer than the run", before + RawChunk(c + 100000, kChunkSize, stream)},
        {"header cut off", before + third.substr(0, 5)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        m_rec.Clear();
        m_needed.RemoveAllItems();
        Install("data\\file.dat", "installed");
        CPackage pack;
        CPackage::Run run = pack.AddRaw(row.chunks);
        Package("bad.fix", pack);
        Add(FileEntry("data\\", "file.dat", "bad.fix", run, static_cast<uint32_t>(data.size())));

        EXPECT_EQ(Run(), 0);
        std::vector<std::string> order;
        for (const RecordedEvent& e : m_rec.Events()) {
            if (e.kind == RecordedEvent::Kind::Post && e.msg == gui::WM_UPDATE_PROGRESS)
                order.push_back("progress");
            else if (e.kind == RecordedEvent::Kind::Box)
                order.push_back(e.text);
        }
        // The file's one count comes with its first chunk, before the damage shows.
        EXPECT_EQ(order, std::vector<std::string>({"progress", "bad.fix Uncompress Error",
                                                   "bad.fix Wrong Formatted CompressFile"}));
        EXPECT_EQ(Installed("data\\file.dat"), "installed");
    }
}

// As with zlib's uncompress, a chunk's stream ends where its own end says; what
// follows it inside the chunk's stored length is passed over.
TEST_F(ExtractTest, BytesAfterAStreamInsideItsChunkArePassedOver) {
    const std::string data = Data(3000, 11);
    // The stored length in the header counts these 14 extra bytes too, so the chunk still fills
    // its run exactly and only the end of the stream lies earlier.
    const std::string stream = Chunk(data).substr(8) + "trailing bytes";
    CPackage pack;
    CPackage::Run run = pack.AddRaw(
        RawChunk(static_cast<uint32_t>(stream.size()), static_cast<uint32_t>(data.size()), stream));
    Package("p.fix", pack);
    Add(FileEntry("", "f.dat", "p.fix", run, static_cast<uint32_t>(data.size())));
    EXPECT_EQ(Run(), 1);
    EXPECT_TRUE(m_rec.Boxes().empty());
    EXPECT_EQ(Installed("f.dat"), data);
}

// The first message names the target file together with the package's path and the system's error
// text. The second comes from the size test, as nothing was unpacked where 10 bytes were expected.
TEST_F(ExtractTest, MissingPackageIsAnOpenErrorThenASizeError) {
    Install("file.dat", "installed");
    Add(FileEntry("", "file.dat", "gone.fix", {0, 20}, 10));
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(m_rec.Boxes(), std::vector<std::string>({"file.dat File Write Error\n" + m_temp +
                                                           "gone.fix: No such file or directory",
                                                       "gone.fix Wrong Formatted CompressFile"}));
    EXPECT_EQ(Installed("file.dat"), "installed");
}

// A file whose first part is damaged costs both packages it was read from: that of the bad part
// and that of the last part, which is blamed when the size does not fit.
TEST_F(ExtractTest, DamagedEarlierPartDeletesItsPackageBesideTheLastOne) {
    const std::string a = Data(3000, 7), b = Data(3000, 8);
    CPackage p1, p2, p3;
    std::string damaged = Chunk(a);
    // Index 20 is behind the 8-byte chunk header and the 2-byte zlib header, so the byte lies
    // inside the compressed data.
    damaged[20] = static_cast<char>(~damaged[20]);
    CPackage::Run r1 = p1.AddRaw(damaged);
    CPackage::Run r2 = p2.Add(b);
    CPackage::Run r3 = p3.Add("fine");
    Package("p1.fix", p1);
    Package("p2.fix", p2);
    Package("p3.fix", p3);
    Add(FileEntry("", "ok.dat", "p3.fix", r3, 4));
    Add(FileEntry("", "two.dat", "p1.fix", r1, 6000, 0, 1));
    Add(FileEntry("", "two.dat", "p2.fix", r2, 6000, 1, 0));

    EXPECT_EQ(Run(), 0);
    // The second part is still unpacked after the first one's error.
    EXPECT_EQ(m_rec.Boxes(), std::vector<std::string>({"p1.fix Uncompress Error",
                                                       "p2.fix Wrong Formatted CompressFile"}));
    EXPECT_EQ(Installed("ok.dat"), "fine");
    EXPECT_EQ(Installed("two.dat"), kMissing);
    // p3.fix stays because its file was extracted without an error before the damaged one was
    // reached.
    EXPECT_EQ(Listing(m_temp), std::set<std::string>({"p3.fix"}));
}

// When an announced part has no entry, the file is left out and the result is 0, but the package
// stays and the files that follow are still extracted.
TEST_F(ExtractTest, AnnouncedPartMissingFromTheCatalogueLeavesTheFileOut) {
    CPackage pack;
    CPackage::Run r1 = pack.Add("first half ");
    CPackage::Run r2 = pack.Add("next file");
    Package("p.fix", pack);
    Install("half.dat", "installed");
    // The stated size of 11 is exactly the length of part 0, so the size test alone would let the
    // file pass. Only the announced part that is not there keeps it from being installed.
    Add(FileEntry("", "half.dat", "p.fix", r1, 11, 0, 1));  // part 1 is not listed
    Add(FileEntry("", "next.dat", "p.fix", r2, 9));
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(m_rec.Boxes(), std::vector<std::string>({"p.fix Wrong Formatted CompressFile"}));
    EXPECT_EQ(Installed("half.dat"), "installed");
    EXPECT_EQ(Installed("next.dat"), "next file");  // the extraction went on
    EXPECT_EQ(Listing(m_temp), std::set<std::string>({"p.fix"}));
}

// A part listed twice is taken from its first entry in the catalogue, whatever the order
// of the packages; the done catalogue keeps every entry of the file, in list order.
TEST_F(ExtractTest, PartListedTwiceIsTakenFromItsFirstEntry) {
    CPackage p1, p2;
    // "head " and "first" make 10 bytes, "head " and "second" make 11, and each of the two part 1
    // entries states the size that fits its own text. The size test thus passes for either choice,
    // and only the content shows which entry was taken.
    CPackage::Run head = p2.Add("head ");
    CPackage::Run second = p1.Add("second");
    CPackage::Run first = p2.Add("first");
    Package("p1.fix", p1);
    Package("p2.fix", p2);
    Add(FileEntry("", "twice.dat", "p2.fix", head, 1, 0, 1));
    Add(FileEntry("", "TWICE.dat", "p2.fix", first, 10, 1, 0));
    Add(FileEntry("", "twice.DAT", "p1.fix", second, 11, 1, 0));
    CFileManager done;
    EXPECT_EQ(Run(&done), 1);
    EXPECT_EQ(Installed("twice.dat"), "head first");
    EXPECT_TRUE(m_rec.Boxes().empty());
    std::vector<std::string> donePaths;
    for (const auto& item : done.Items()) donePaths.push_back(item->GetPath() + "#" + item->m_strPackage);
    EXPECT_EQ(donePaths,
              std::vector<std::string>({"twice.dat#p2.fix", "TWICE.dat#p2.fix", "twice.DAT#p1.fix"}));
}

// A 16-bit part index ends at 0xFFFF: a last part that announces a further one names a
// part that cannot exist, not part 0 again. (Without that bound this never ends.)
TEST_F(ExtractTest, PartAfterTheLastPartIndexIsMissingNotTheFirstAgain) {
    CPackage pack;
    CPackage::Run run = pack.Add("next file");
    Package("p.fix", pack);
    Install("loop.dat", "installed");
    for (uint32_t part = 0; part <= 0xFFFF; ++part)
        Add(FileEntry("", "loop.dat", "p.fix", {0, 0}, 0, static_cast<uint16_t>(part), 1));
    Add(FileEntry("", "next.dat", "p.fix", run, 9));
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(m_rec.Boxes(), std::vector<std::string>({"p.fix Wrong Formatted CompressFile"}));
    EXPECT_EQ(Installed("loop.dat"), "installed");
    EXPECT_EQ(Installed("next.dat"), "next file");
}

// The stated size is 0 and nothing was unpacked, so the size test finds no fault. The failed open
// must still be remembered, or an empty file would replace the installed one.
TEST_F(ExtractTest, FileThatKeepsItsSizeDespiteAFailedPartIsLeftOutAndTheRestGoesOn) {
    CPackage pack;
    CPackage::Run run = pack.Add("after");
    Package("p.fix", pack);
    Install("empty.dat", "installed");
    Add(FileEntry("", "empty.dat", "gone.fix", {0, 0}, 0));
    Add(FileEntry("", "after.dat", "p.fix", run, 5));
    EXPECT_EQ(Run(), 0);
    // There is just the open error here. The size message seen with other missing packages does
    // not appear, because the size fits.
    ASSERT_EQ(m_rec.Boxes().size(), 1u);
    // rfind with position 0 looks at the start of the text only, which makes this a test for the
    // prefix.
    EXPECT_EQ(m_rec.Boxes()[0].rfind("empty.dat File Write Error\n", 0), 0u);
    EXPECT_EQ(Installed("empty.dat"), "installed");
    EXPECT_EQ(Installed("after.dat"), "after");
}

// An error of the target differs from one of the package: it ends the whole extraction, so the
// later file is not written although its package is good.
TEST_F(ExtractTest, TargetThatCannotBeCreatedStopsTheExtraction) {
    CPackage pack;
    CPackage::Run run = pack.Add("data");
    Package("p.fix", pack);
    WriteText(m_game + "blocked", "a file where a folder should be");
    Add(FileEntry("blocked\\", "f.dat", "p.fix", run, 4));
    Add(FileEntry("", "later.dat", "p.fix", run, 4));
    EXPECT_EQ(Run(), 0);
    ASSERT_EQ(m_rec.Boxes().size(), 1u);
    EXPECT_EQ(m_rec.Boxes()[0],
              "f.dat File Uncompress Error\n" + m_game + "blocked/f.dat: Not a directory");
    EXPECT_EQ(Installed("later.dat"), kMissing);
    // The file could not be opened for writing, so no chunk was unpacked and no progress was
    // posted.
    EXPECT_TRUE(Posted().empty());
}

// The whole catalogue is checked before the work starts. One bad path anywhere in it gives a
// single message, and nothing is made or deleted.
TEST_F(ExtractTest, RefusedPathsStopTheExtractionBeforeTheDiskIsTouched) {
    CPackage pack;
    CPackage::Run run = pack.Add("data");
    Package("p.fix", pack);
    // Lies outside the game folder. A package that fails its checks is deleted, so a package name
    // leading here could otherwise remove this file.
    WriteText(m_dir / "victim.fix", "outside the temp folder");
    struct Row {
        std::shared_ptr<CFileItem> entry;
        std::string shown;
    };
    // The rows cover parent steps with either slash, an absolute path, a drive letter, a NUL byte
    // inside a name, and package names that lead out of the temp folder. The NUL needs the
    // string's length given, as the literal would otherwise end there, and the message shows it as
    // \x00.
    const Row rows[] = {
        {FolderEntry("..\\", "escape"), "..\\escape"},
        {FolderEntry("", "/tmp/escape"), "/tmp/escape"},
        {FileEntry("..\\", "x.dat", "p.fix", run, 4), "..\\x.dat"},
        {FileEntry("data/../../", "x.dat", "p.fix", run, 4), "data/../../x.dat"},
        {FileEntry("", "d:x.dat", "p.fix", run, 4), "d:x.dat"},
        {FileEntry("", std::string("x\0.dat", 6), "p.fix", run, 4), "x\\x00.dat"},
        {FileEntry("", "x.dat", "..\\..\\victim.fix", {0, 0}, 99), "..\\..\\victim.fix"},
        {FileEntry("", "x.dat", m_dir / "victim.fix", {0, 0}, 99), m_dir / "victim.fix"},
        {FileEntry("", "x.dat", "p.fix", run, 4, 1), ""},  // a later part names its package
    };
    // Taken from the folder above the game folder, so a file made or removed beside the game
    // folder would be noticed too.
    std::set<std::string> before = Listing(m_dir.Path());
    for (const Row& row : rows) {
        std::string shown = row.shown;
        // The last row gets its package name here. It is a part 1 without a part 0, which would
        // never be unpacked, and its package name must be refused all the same.
        if (shown.empty()) {
            row.entry->m_strPackage = "../../victim.fix";
            shown = row.entry->m_strPackage;
        }
        SCOPED_TRACE(shown);
        m_rec.Clear();
        m_needed.RemoveAllItems();
        // These two entries are valid and stand ahead of the refused one. If paths were checked
        // only when their turn came, "first" and first.dat would appear in the listing.
        Add(FolderEntry("", "first"));
        Add(FileEntry("", "first.dat", "p.fix", run, 4));
        Add(row.entry);
        EXPECT_EQ(Run(), 0);
        EXPECT_EQ(m_rec.Boxes(), std::vector<std::string>({"Refused File Path\n" + shown}));
        EXPECT_EQ(Listing(m_dir.Path()), before);
    }
}

// A child process is killed in the middle of a file: every installed file is then
// either its old or its new self, and nothing half-written is left beside them. The
// files of a package are put in place together before the next package's begin.
TEST_F(ExtractTest, KilledExtractionLeavesEachFileOldOrNew) {
    const std::string first = Data(1000, 10), second = Data(5 * 4096, 11);
    CPackage pack, next;
    CPackage::Run r1 = pack.Add(first);
    CPackage::Run r2 = next.Add(second, 4096);
    Package("p.fix", pack);
    Package("q.fix", next);
    Install("first.dat", "old first");
    Install("data\\second.dat", "old second");
    Add(FileEntry("", "first.dat", "p.fix", r1, first.size()));
    Add(FileEntry("data\\", "second.dat", "q.fix", r2, second.size()));

    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A trace per chunk written: the first file is in place, the second has two of
        // its five chunks.
        int chunks = 0;
        os::SetTraceSink([&chunks](const std::string& text) {
            if (text != "new File\n" && ++chunks == 3) raise(SIGKILL);
        });
        Run();
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(Installed("first.dat"), first);
    EXPECT_EQ(Installed("data\\second.dat"), "old second");
    EXPECT_EQ(Listing(m_game), std::set<std::string>({"_Temp/", "_Temp/p.fix", "_Temp/q.fix",
                                                      "data/", "data/second.dat", "first.dat"}));

    // The next job finishes the work.
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(Installed("data\\second.dat"), second);
}

// A write that fails (here the file size limit, as a full disk would) is an error of
// the target file: the installed file stays and the package, which is sound, stays too.
TEST_F(ExtractTest, WriteFailureLeavesTheInstalledFile) {
    const std::string big = Data(300 * 1024, 12);
    CPackage pack;
    CPackage::Run run = pack.Add(big);
    Package("p.fix", pack);
    Install("big.dat", "old big");
    Add(FileEntry("", "big.dat", "p.fix", run, big.size()));

    // The child's boxes are recorded in its own memory, so the result and the messages have to
    // come back through a pipe.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        // Going over the file size limit raises SIGXFSZ, which ends a process by default. When it
        // is ignored, the write fails with an error instead, and that is the case under test.
        signal(SIGXFSZ, SIG_IGN);
        // 64 KiB is less than the 300 KiB file, so the limit is hit while writing. It is set in
        // the child alone, since a lowered hard limit cannot be raised again without privileges.
        rlimit limit{64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string report = std::to_string(Run());
        for (const std::string& box : m_rec.Boxes()) report += "|" + box;
        ssize_t n = write(fds[1], report.data(), report.size());
        _exit(n == static_cast<ssize_t>(report.size()) ? 0 : 1);
    }
    // The parent must close its own write end, or the read loop below would never see the end of
    // the pipe.
    close(fds[1]);
    std::string report;
    char buf[512];
    // Reads until the pipe ends and only then waits for the child, so a child with a long report
    // cannot block on a full pipe while the parent waits for it.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) report.append(buf, n);
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The report is the result of Run followed by each box after a "|". There is one box here, and
    // it names the target file and not the package.
    EXPECT_EQ(report, "0|big.dat File Uncompress Error\n" + m_game + "big.dat: File too large");
    EXPECT_EQ(Installed("big.dat"), "old big");
    EXPECT_EQ(Listing(m_game), std::set<std::string>({"_Temp/", "_Temp/p.fix", "big.dat"}));
}

// A chunk is decompressed whole into a buffer of the length its header claims: a chunk
// of the largest length taken (16 MiB, far above the packer's 100 KiB) unpacks, and one
// that claims a byte more is refused before its buffer is made, whatever its stream
// holds.
TEST_F(ExtractTest, ChunkClaimsAboveTheLargestChunkAreRefused) {
    // 16 << 20 is 16777216 bytes. Zeros are used because they compress very well, which keeps the
    // packages small in spite of the large claim.
    constexpr uint32_t kLargest = 16u << 20;
    const std::string largest(kLargest, '\0');
    const std::string more(kLargest + 1, '\0');
    // A proper stream of one byte more than the limit, so the claimed length is true and nothing
    // but the limit can refuse the chunk.
    const std::string moreStream = Chunk(more).substr(8);
    const struct {
        const char* name;
        std::string chunk;
        // Equals the length the chunk claims, so the size test has no reason to reject either row.
        uint32_t size;
        bool installed;
    } rows[] = {
        {"the largest chunk", Chunk(largest), kLargest, true},
        {"a byte more",
         RawChunk(static_cast<uint32_t>(moreStream.size()), kLargest + 1, moreStream), kLargest + 1,
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        m_rec.Clear();
        m_needed.RemoveAllItems();
        Install("zeros.dat", "installed");
        CPackage p;
        CPackage::Run run = p.AddRaw(row.chunk);
        Package("z.fix", p);
        Add(FileEntry("", "zeros.dat", "z.fix", run, row.size));
        EXPECT_EQ(Run(), row.installed ? 1 : 0);
        if (row.installed) {
            EXPECT_TRUE(m_rec.Boxes().empty());
            EXPECT_EQ(Installed("zeros.dat"), largest);
        } else {
            EXPECT_EQ(m_rec.Boxes(),
                      std::vector<std::string>(
                          {"z.fix Uncompress Error", "z.fix Wrong Formatted CompressFile"}));
            EXPECT_EQ(Installed("zeros.dat"), "installed");
        }
    }
}

}  // namespace
