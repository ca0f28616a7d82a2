/*
 * Exercises reading and writing of INI settings on real files in a temporary folder per test.
 * Reads go through the functions that take a path on each call and through CProfileSnapshot, and
 * the same expected tables are applied to both, so the two must agree on trimming, cutting,
 * defaults and number parsing. Writes are checked by comparing the whole file text, because a
 * changed key must leave its surroundings alone. One test forks a child with a file size limit to
 * make a write fail without disturbing the test process.
 */
#include "platform/os/Profile.h"
#include "platform/os/ProfileSnapshot.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>

#include "tests/support/TempDir.h"

using testing_support::CTempDir;
using testing_support::ReadText;
using testing_support::WriteText;

namespace {

// Shared by the read and write tests. It holds a comment line, blanks around an equals sign, a
// doubled key, a second [common] section and CR LF line ends. The write test finds its edit places
// by searching for literal lines, so a changed line here must be changed there too.
const std::string kServerList =
    "; server list\r\n"
    "[common]\r\n"
    "RegionNum = 2\r\n"
    "SERVERID=-3\r\n"
    "Ver=  1.0.7  \r\n"
    "NOTICE=\"http://news.example/notice.html\"\r\n"
    "Big=4294967297\r\n"
    "Plus=+12abc\r\n"
    "Junk=abc\r\n"
    "Empty=\r\n"
    "Semi=a;b\r\n"
    "\r\n"
    "[Region1]\r\n"
    "Name=North\r\n"
    "Name=Shadowed\r\n"
    "[Unknown Section]\r\n"
    "keep = this line as it is\r\n"
    "[common]\r\n"
    "Late=found\r\n";

// The size counts the terminating null, so an expected text is at most size - 1 characters long.
struct StringCase {
    const char* section;
    const char* key;
    const char* def;
    size_t size;
    const char* expected;
};

TEST(ProfileTest, ReadsStringsAsTheLauncherExpects) {
    CTempDir dir;
    WriteText(dir / "Config.ini", kServerList);
    const os::CProfileSnapshot snapshot(dir / "Config.ini");  // the same, from one read
    const StringCase cases[] = {
        {"common", "Missing", "fallback", 260, "fallback"},
        {"common", "Ver", "", 260, "1.0.7"},               // blanks around the value go
        {"common", "Ver", "", 4, "1.0"},                   // cut to size - 1
        {"common", "Ver", "", 1, ""},
        {"COMMON", "ver", "", 260, "1.0.7"},               // names in another letter case
        {"common", "NOTICE", "", 260, "http://news.example/notice.html"},  // quotes dropped
        {"common", "Semi", "", 260, "a;b"},
        {"common", "Empty", "x", 260, ""},
        {"Region1", "Name", "", 260, "North"},             // the first occurrence wins
        {"common", "Late", "", 260, "found"},              // a repeated section still counts
        {"Region2", "Name", "def", 260, "def"},
        {"common", "keep", "none", 260, "none"},           // key of another section
        {"common", "Missing", "long default", 5, "long"},
    };
    for (const StringCase& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key + " size " + std::to_string(c.size));
        char buffer[300];
        // Filling with a visible letter exposes a missing terminator: for size 4 the value takes
        // three bytes and the null the fourth, and without that null the comparison would run on
        // into the Z bytes.
        std::memset(buffer, 'Z', sizeof buffer);
        size_t n = os::GetPrivateProfileString(c.section, c.key, c.def, buffer, c.size,
                                               dir / "Config.ini");
        EXPECT_STREQ(buffer, c.expected);
        // The count is the length after cutting, without the null: "1.0.7" read with size 4
        // reports 3.
        EXPECT_EQ(n, std::strlen(c.expected));
        // The overload that returns a string is held to the same cut, defaults included: "long
        // default" with size 5 becomes "long".
        EXPECT_EQ(os::GetPrivateProfileString(c.section, c.key, c.def, c.size, dir / "Config.ini"),
                  c.expected);
        EXPECT_EQ(snapshot.GetString(c.section, c.key, c.def, c.size), c.expected);
    }
}

TEST(ProfileTest, ReadsSignedDecimalIntegers) {
    CTempDir dir;
    WriteText(dir / "Config.ini", kServerList);
    // Big is 4294967297, which is 2^32 + 1 and so leaves 1. Junk and Empty differ on purpose: text
    // without leading digits counts as 0, while an empty value falls back to the default 9.
    const struct {
        const char* key;
        int def;
        int expected;
    } cases[] = {
        {"RegionNum", 0, 2}, {"SERVERID", -1, -3}, {"Missing", -1, -1}, {"Missing", 7, 7},
        {"Big", 0, 1},      // wraps modulo 2^32
        {"Plus", 0, 12},    // digits up to the first other character
        {"Junk", 5, 0},     // present without digits
        {"Empty", 9, 9},    // present but empty reads as the default
    };
    const os::CProfileSnapshot snapshot(dir / "Config.ini");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(os::GetPrivateProfileInt("common", c.key, c.def, dir / "Config.ini"), c.expected);
        EXPECT_EQ(snapshot.GetInt("common", c.key, c.def), c.expected);
    }
    // A file that cannot be found behaves like a missing key: the caller gets the default 4, from
    // the snapshot as well.
    EXPECT_EQ(os::GetPrivateProfileInt("common", "RegionNum", 4, dir / "NoSuchFile.ini"), 4);
    EXPECT_EQ(os::CProfileSnapshot(dir / "NoSuchFile.ini").GetInt("common", "RegionNum", 4), 4);
}

// A snapshot is the file as it was read: later changes to the file do not reach it.
TEST(ProfileTest, SnapshotKeepsTheFileAsItWasRead) {
    CTempDir dir;
    const std::string path = dir / "Config.ini";
    WriteText(path, "[common]\nRegionNum=2\n");
    const os::CProfileSnapshot snapshot(path);
    ASSERT_TRUE(os::WritePrivateProfileString("common", "RegionNum", "5", path));
    EXPECT_EQ(snapshot.GetInt("common", "RegionNum", 0), 2);
    // A new snapshot reads the file again and so sees the 5, which also proves that the write
    // reached the file.
    EXPECT_EQ(os::CProfileSnapshot(path).GetInt("common", "RegionNum", 0), 5);
    // A section or key holding a line feed names nothing (no line can hold one).
    EXPECT_EQ(snapshot.GetString("common\nRegionNum", "", "none", 260), "none");
    // A null section name also ends in the default.
    EXPECT_EQ(snapshot.GetString(nullptr, "RegionNum", "none", 260), "none");
}

TEST(ProfileTest, WriteKeepsEveryOtherLineByteForByte) {
    CTempDir dir;
    const std::string path = dir / "Config.ini";
    WriteText(path, kServerList);

    // Names are given in another letter case than the file has. The existing line must be found,
    // and its own spelling SERVERID must survive; only the value changes.
    ASSERT_TRUE(os::WritePrivateProfileString("Common", "serverid", "-1", path));
    std::string expected = kServerList;
    // 11 is the length of "SERVERID=-3".
    expected.replace(expected.find("SERVERID=-3"), 11, "SERVERID=-1");
    EXPECT_EQ(ReadText(path), expected);
    EXPECT_EQ(os::GetPrivateProfileInt("common", "SERVERID", 0, path), -1);

    // A new key goes after the section's last line, a new section at the end.
    ASSERT_TRUE(os::WritePrivateProfileString("Region1", "Update", "1", path));
    ASSERT_TRUE(os::WritePrivateProfileString("Extra", "Key", "v", path));
    // 15 is the length of "Name=Shadowed" with its CR LF, so the insertion point is just before
    // [Unknown Section]. The added lines must end in CR LF like the rest of this file.
    expected.replace(expected.find("Name=Shadowed\r\n") + 15, 0, "Update=1\r\n");
    expected += "[Extra]\r\nKey=v\r\n";
    EXPECT_EQ(ReadText(path), expected);
}

TEST(ProfileTest, WriteCreatesFileSectionAndKey) {
    CTempDir dir;
    const std::string path = dir / "Config_temp.ini";
    ASSERT_TRUE(os::WritePrivateProfileString("common", "Update", "0", path));
    // With no existing line ends to follow, a new file gets plain line feeds.
    EXPECT_EQ(ReadText(path), "[common]\nUpdate=0\n");
    // A file without a final line ending gets one before the new key.
    WriteText(path, "[common]\nVer=2");
    ASSERT_TRUE(os::WritePrivateProfileString("common", "Update", "1", path));
    EXPECT_EQ(ReadText(path), "[common]\nVer=2\nUpdate=1\n");
}

TEST(ProfileTest, RefusesNamesAndValuesThatWouldNotReadBack) {
    CTempDir dir;
    const std::string path = dir / "Config.ini";
    WriteText(path, "[common]\nA=1\n");
    // A line feed in the value would turn its rest into a section header. Likewise a bracket would
    // end the section name early, an equals sign would split the key, and an empty key could not
    // be looked up.
    EXPECT_FALSE(os::WritePrivateProfileString("common", "A", "1\n[evil]", path));
    EXPECT_FALSE(os::WritePrivateProfileString("com]mon", "A", "1", path));
    EXPECT_FALSE(os::WritePrivateProfileString("common", "A=B", "1", path));
    EXPECT_FALSE(os::WritePrivateProfileString("common", "", "1", path));
    // Refused writes must not touch the file at all.
    EXPECT_EQ(ReadText(path), "[common]\nA=1\n");
}

// A write that fails part-way (here: the file size limit stops the temporary file)
// leaves the old file whole and no temporary file behind.
TEST(ProfileTest, InterruptedWriteLeavesOldFileWhole) {
    CTempDir dir;
    const std::string path = dir / "Config.ini";
    std::string old = "[common]\nRegionNum=3\n";
    // The padding takes the file past 5000 bytes, so rewriting it whole cannot fit under the
    // child's limit of 1024.
    old += "Padding=" + std::string(5000, 'p') + "\n";
    WriteText(path, old);

    // The limit is set in a child because it would otherwise also stop later writes of the test
    // process.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default SIGXFSZ ends the process. When it is ignored, the oversized write fails with
        // an error instead, and the function under test gets to clean up and return false.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1024, 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        bool ok = os::WritePrivateProfileString("common", "Update", "1", path);
        // _exit leaves without running destructors or exit handlers inherited from the parent.
        // Status 3 tells a reported failure from success and from a crash, which WIFEXITED
        // catches.
        _exit(ok ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(ReadText(path), old);
    size_t files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.Path())) {
        (void)e;
        ++files;
    }
    // Config.ini alone may remain; a leftover temporary file would make this 2.
    EXPECT_EQ(files, 1u);
}

TEST(ProfileTest, WriteKeepsPermissionBits) {
    CTempDir dir;
    const std::string path = dir / "Config.ini";
    WriteText(path, "[common]\n");
    // 0640 is neither the 0644 a plain new file gets under umask 022 nor the 0600 of mkstemp, so a
    // replacement file passes only if the old bits are carried over.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(os::WritePrivateProfileString("common", "Update", "1", path));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

}  // namespace
