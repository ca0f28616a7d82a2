/*
 * Exercises the os file functions on real files, each test inside a CTempDir of its own, so no
 * test depends on another or on their order. Three tests plant files with WriteText and then reach
 * them through os calls; the last writes through os as well and reads the bytes back.
 */
#include "platform/os/FileSystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/TempDir.h"

using testing_support::CTempDir;
using testing_support::WriteText;

namespace {

TEST(FileSystemTest, ServerPathsResolveCaseInsensitively) {
    CTempDir dir;
    std::filesystem::create_directories(dir / "Data/Maps");
    WriteText(dir / "Data/Maps/DATA01.PAK", "x");
    // Parts that exist take their spelling on disk; from the first missing part on, the given
    // spelling stays and only backslashes change. In "data/Other/x\\y" just "data" is found,
    // giving "Data/Other/x/y".
    const struct {
        std::string given;
        std::string expected;
    } cases[] = {
        {dir / "Data/Maps/DATA01.PAK", dir / "Data/Maps/DATA01.PAK"},
        {dir / "data\\maps\\data01.pak", dir / "Data/Maps/DATA01.PAK"},
        {dir / "DATA/maps/New.bin", dir / "Data/Maps/New.bin"},  // a new name keeps its spelling
        {dir / "data/Other/x\\y", dir / "Data/Other/x/y"},
        {dir / "data/maps/", dir / "Data/Maps/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(os::FsPath(c.given), c.expected);
    }
    EXPECT_EQ(os::ToLocalPath("a\\b\\c"), "a/b/c");
}

TEST(FileSystemTest, FolderCannotBeOpenedForReading) {
    CTempDir dir;
    WriteText(dir / "file", "abc");
    EXPECT_TRUE(os::CanOpenForReading(dir / "file"));
    EXPECT_TRUE(os::CanOpenForReading(dir / "FILE"));
    // POSIX lets a directory be opened read-only, so a successful open alone would not tell a
    // folder from a file.
    EXPECT_FALSE(os::CanOpenForReading(dir.Path()));
    EXPECT_FALSE(os::CanOpenForReading(dir / "missing"));
    uint64_t size = 0;
    ASSERT_TRUE(os::GetFileSize(dir / "file", size));
    EXPECT_EQ(size, 3u);
}

TEST(FileSystemTest, StatusTimesAndAttributesRoundTrip) {
    CTempDir dir;
    const std::string path = dir / "map01.dat";
    WriteText(path, "12345");
    os::CFileStatus status;
    status.m_mtime = 1187654400;  // 2007-08-21
    status.m_atime = 1187654500;
    status.m_ctime = 42;  // cannot be set: ignored
    status.m_attribute = os::FILE_ATTRIBUTE_READONLY | os::FILE_ATTRIBUTE_ARCHIVE;
    ASSERT_TRUE(os::SetStatus(path, status));

    os::CFileStatus read;
    ASSERT_TRUE(os::GetStatus(path, read));
    EXPECT_EQ(read.m_mtime, 1187654400);
    EXPECT_EQ(read.m_atime, 1187654500);
    EXPECT_EQ(read.m_size, 5u);
    EXPECT_TRUE(read.m_attribute & os::FILE_ATTRIBUTE_READONLY);
    // Asks the system directly, so the read-only flag is proved on the mode bits and not just by
    // os reading back its own answer.
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IWUSR, 0u);

    // Times of 0 are left alone; clearing read-only gives the owner's write bit back.
    os::CFileStatus normal;
    normal.m_attribute = os::FILE_ATTRIBUTE_NORMAL;
    ASSERT_TRUE(os::SetStatus(path, normal));
    ASSERT_TRUE(os::GetStatus(path, read));
    EXPECT_EQ(read.m_mtime, 1187654400);
    // An exact match, unlike the bit tests above: neither the read-only nor the archive flag set
    // earlier may still be reported.
    EXPECT_EQ(os::GetFileAttributes(path), os::FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(os::GetFileAttributes(dir / "missing"), os::INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(os::GetFileAttributes(dir.Path()) & os::FILE_ATTRIBUTE_DIRECTORY);
}

TEST(FileSystemTest, AtomicWriteReplacesWholeFile) {
    CTempDir dir;
    const std::string path = dir / "out.bin";
    ASSERT_TRUE(os::WriteFileAtomic(path, "first"));
    // The length is explicit because a plain literal would end at the zero byte, leaving "se"
    // instead of 7 bytes.
    ASSERT_TRUE(os::WriteFileAtomic(path, std::string("se\0cond", 7)));
    std::string back;
    ASSERT_TRUE(os::ReadFile(path, back));
    EXPECT_EQ(back, std::string("se\0cond", 7));
    // Missing parent folders make the write fail; they are not created.
    EXPECT_FALSE(os::WriteFileAtomic(dir / "no/such/folder/file", "x"));
}

}  // namespace
