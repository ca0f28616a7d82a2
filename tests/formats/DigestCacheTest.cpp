// The digest cache as the comparison uses it: which records answer for a file, which
// make it be read again, and what the cache holds after a check.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "formats/DigestCache.h"
#include "formats/FileManager.h"
#include "formats/MD5.h"
#include "formats/Pauses.h"
#include "platform/gui/RecordingBackend.h"
#include "tests/formats/PackageFixture.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::CTempDir;
using testing_support::FileEntry;
using testing_support::ReadText;
using testing_support::WriteText;

std::string Md5Of(const std::string& bytes) {
    CMD5 md5;
    md5.Update(bytes.data(), bytes.size());
    return md5.Final();
}

void DigestOf(const std::string& bytes, uint8_t (&digest)[16]) {
    const std::string text = Md5Of(bytes);
    for (size_t i = 0; i < 16; ++i)
        digest[i] = static_cast<uint8_t>(std::stoi(text.substr(2 * i, 2), nullptr, 16));
}

CDigestCache::CStatus StatusOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return CDigestCache::StatusOf(st);
}

// Rewrites the file's bytes in place, its modification time left as it was: only the
// change time shows it.
void RewriteKeepingMtime(const std::string& path, const std::string& bytes) {
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::futimens(fd, times), 0);
    ::close(fd);
}

class DigestCacheTest : public ::testing::Test {
public:  // the rows of a table prepare the files through it
    void SetUp() override {
        m_nPause = GetComparePause();
        SetComparePause(0);
        ::mkdir(m_game.c_str(), 0755);
        ::mkdir((m_game + "fix").c_str(), 0755);
        ::mkdir((m_game + "data").c_str(), 0755);
        m_server.AddTail(FileEntry("data\\", "map.dat", "p.fix", {0, 0}, 0));
        // The release's file is "old"; the installed one was "old" once.
        WriteText(m_game + "fix/VersionCheck.vck", "\\data\\map.dat\n" + Md5Of("old") + "\n");
        WriteText(m_file, "old");
    }
    void TearDown() override { SetComparePause(m_nPause); }

    // A cache of one record for the file, written as the check writes it.
    void WriteRecord(const CDigestCache::CStatus& status, int64_t writtenNs,
                     const std::string& digestOf, const std::string& folder = "") {
        CDigestCache cache(m_cachePath, folder.empty() ? m_game : folder);
        ASSERT_TRUE(cache.Begin());
        CDigestCache::CRecord record{
            CDigestCache::PathKey("data\\", "map.dat"), status, writtenNs, {}};
        DigestOf(digestOf, record.digest);
        cache.Add(record);
        ASSERT_TRUE(cache.Commit());
    }
    // A trusted time for a record of the file as it is now.
    int64_t Settled(const CDigestCache::CStatus& status) const {
        return std::max(status.mtimeNs, status.ctimeNs) + CDigestCache::kRacyNs + 1;
    }

    // Whether the check finds the file needed; `answered`: whether the cache answered.
    bool Needed(bool repair, bool* answered = nullptr, const std::atomic<bool>* stop = nullptr,
                int* result = nullptr) {
        CDigestCache cache(m_cachePath, m_game);
        cache.IgnoreRecords(repair);
        CFileManager needed;
        const int r = needed.Compare(m_game, &m_server, &m_progress,
                                     m_game + "fix/VersionCheck.vck", true, stop, &cache);
        if (result) *result = r;
        if (answered) *answered = cache.Answered() != 0;
        return !needed.IsEmpty();
    }

    CTempDir m_dir;
    std::string m_game = m_dir.Path() + "game/";
    std::string m_file = m_game + "data/map.dat";
    std::string m_cachePath = m_game + "fix/Digest.cache";
    gui::CRecordingBackend m_rec;
    gui::CRecordingProgressWindow m_progress{m_rec};
    CFileManager m_server;
    uint32_t m_nPause = 0;
};

// Each row changes the installed file to "new" behind a record that still says "old",
// and differs from the file's status in one way only (or the cache is not to be
// trusted as a whole): were the record taken, the changed file would pass as current.
TEST_F(DigestCacheTest, ARecordThatCannotVouchForTheFileMakesItBeReadAgain) {
    using Status = CDigestCache::CStatus;
    struct Row {
        const char* name;
        std::function<void(DigestCacheTest&)> prepare;
        bool repair = false;
    };
    const Row rows[] = {
        {"size",
         [](DigestCacheTest& t) {
             WriteText(t.m_file, "newer");
             Status s = StatusOf(t.m_file);
             s.size = 3;
             t.WriteRecord(s, t.Settled(s), "old");
         }},
        {"modification time",
         [](DigestCacheTest& t) {
             WriteText(t.m_file, "new");
             Status s = StatusOf(t.m_file);
             s.mtimeNs -= 1;
             t.WriteRecord(s, t.Settled(s), "old");
         }},
        {"change time (a rewrite that restores the modification time)",
         [](DigestCacheTest& t) {
             const Status before = StatusOf(t.m_file);
             RewriteKeepingMtime(t.m_file, "new");
             const Status after = StatusOf(t.m_file);
             ASSERT_EQ(after.mtimeNs, before.mtimeNs);
             ASSERT_NE(after.ctimeNs, before.ctimeNs);
             t.WriteRecord(before, t.Settled(after), "old");
         }},
        {"inode (the file replaced by another)",
         [](DigestCacheTest& t) {
             const Status before = StatusOf(t.m_file);
             WriteText(t.m_file + ".tmp", "new");
             ASSERT_EQ(std::rename((t.m_file + ".tmp").c_str(), t.m_file.c_str()), 0);
             Status s = StatusOf(t.m_file);
             ASSERT_NE(s.inode, before.inode);
             s.inode = before.inode;
             t.WriteRecord(s, t.Settled(s), "old");
         }},
        {"device",
         [](DigestCacheTest& t) {
             WriteText(t.m_file, "new");
             Status s = StatusOf(t.m_file);
             s.device += 1;
             t.WriteRecord(s, t.Settled(s), "old");
         }},
        {"a record written within 2 s of the file's last change",
         [](DigestCacheTest& t) {
             WriteText(t.m_file, "new");
             const Status s = StatusOf(t.m_file);
             t.WriteRecord(s, s.ctimeNs + CDigestCache::kRacyNs - 1000, "old");
         }},
        {"a damaged cache",
         [](DigestCacheTest& t) {
             WriteText(t.m_file, "new");
             const Status s = StatusOf(t.m_file);
             t.WriteRecord(s, t.Settled(s), "old");
             std::string bytes = ReadText(t.m_cachePath);
             bytes[bytes.size() - 20] ^= 1;  // in the record's digest
             WriteText(t.m_cachePath, bytes);
         }},
        {"a truncated cache",
         [](DigestCacheTest& t) {
             WriteText(t.m_file, "new");
             const Status s = StatusOf(t.m_file);
             t.WriteRecord(s, t.Settled(s), "old");
             const std::string bytes = ReadText(t.m_cachePath);
             WriteText(t.m_cachePath, bytes.substr(0, bytes.size() - 16));
         }},
        {"a cache of another format",
         [](DigestCacheTest& t) {
             WriteText(t.m_file, "new");
             const Status s = StatusOf(t.m_file);
             t.WriteRecord(s, t.Settled(s), "old");
             std::string bytes = ReadText(t.m_cachePath);
             bytes[8] = static_cast<char>(CDigestCache::kVersion + 1);
             WriteText(t.m_cachePath, bytes);
         }},
        {"a cache of another game folder",
         [](DigestCacheTest& t) {
             WriteText(t.m_file, "new");
             const Status s = StatusOf(t.m_file);
             t.WriteRecord(s, t.Settled(s), "old", t.m_dir.Path() + "other/");
         }},
        {"a repair",
         [](DigestCacheTest& t) {
             WriteText(t.m_file, "new");
             const Status s = StatusOf(t.m_file);
             t.WriteRecord(s, t.Settled(s), "old");
         },
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WriteText(m_file, "old");
        ::unlink(m_cachePath.c_str());
        row.prepare(*this);
        bool answered = true;
        EXPECT_TRUE(Needed(row.repair, &answered));
        EXPECT_FALSE(answered);
        // What the check wrote in its place is the truth about the file.
        std::vector<CDigestCache::CRecord> records;
        ASSERT_TRUE(CDigestCache::ReadAll(m_cachePath, m_game, records));
        ASSERT_EQ(records.size(), 1u);
        uint8_t digest[16];
        DigestOf(ReadText(m_file), digest);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(records[0].digest), 16),
                  std::string(reinterpret_cast<char*>(digest), 16));
    }
}

// Only a record can make a file whose bytes changed pass: with a record that matches its
// status exactly, the file is not read at all, and the recorded digest decides.
TEST_F(DigestCacheTest, AMatchingRecordAnswersWithoutReadingTheFile) {
    WriteText(m_file, "new");
    const CDigestCache::CStatus s = StatusOf(m_file);
    WriteRecord(s, Settled(s), "old");
    bool answered = false;
    EXPECT_FALSE(Needed(false, &answered));
    EXPECT_TRUE(answered);
    // The record is kept for the next check, with the time it was written at (to the
    // second, never later).
    std::vector<CDigestCache::CRecord> records;
    ASSERT_TRUE(CDigestCache::ReadAll(m_cachePath, m_game, records));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_LE(records[0].writtenNs, Settled(s));
    EXPECT_GT(records[0].writtenNs, Settled(s) - 1'000'000'000);
}

// Records are found whatever their order (a new release lists its files in another),
// and one for a path the catalogue no longer has answers for nothing.
TEST_F(DigestCacheTest, RecordsAreFoundInAnyOrder) {
    m_server.AddTail(FileEntry("data\\", "a.dat", "p.fix", {0, 0}, 0));
    m_server.AddTail(FileEntry("data\\", "b.dat", "p.fix", {0, 0}, 0));
    WriteText(m_game + "fix/VersionCheck.vck", "\\data\\map.dat\n" + Md5Of("old") +
                                                   "\n\\data\\a.dat\n" + Md5Of("old") +
                                                   "\n\\data\\b.dat\n" + Md5Of("old") + "\n");
    CDigestCache cache(m_cachePath, m_game);
    ASSERT_TRUE(cache.Begin());
    for (const char* name : {"b.dat", "gone.dat", "map.dat"}) {
        const std::string path = m_game + "data/" + name;
        WriteText(path, "new");
        CDigestCache::CRecord record{CDigestCache::PathKey("data\\", name), StatusOf(path), 0, {}};
        record.writtenNs = Settled(record.status);
        DigestOf("old", record.digest);
        cache.Add(record);
    }
    ASSERT_TRUE(cache.Commit());
    WriteText(m_game + "data/a.dat", "new");

    CDigestCache check(m_cachePath, m_game);
    CFileManager needed;
    ASSERT_EQ(needed.Compare(m_game, &m_server, &m_progress, m_game + "fix/VersionCheck.vck", true,
                             nullptr, &check),
              1);
    ASSERT_EQ(needed.GetCount(), 1u);
    EXPECT_EQ(needed.Items()[0]->GetPath(), "data\\a.dat");
    EXPECT_EQ(check.Answered(), 2u);
}

// A check that does not run to its end leaves the cache as it was.
TEST_F(DigestCacheTest, AStoppedCheckLeavesTheCacheAsItWas) {
    WriteText(m_file, "new");
    const CDigestCache::CStatus s = StatusOf(m_file);
    WriteRecord(s, s.ctimeNs, "old");  // not trusted: the check would replace it
    const std::string before = ReadText(m_cachePath);
    const std::atomic<bool> stop{true};
    int result = -1;
    Needed(false, nullptr, &stop, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadText(m_cachePath), before);
}

}  // namespace
