#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "formats/ReplacementFile.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::CTempDir;
using testing_support::ReadText;
using testing_support::WriteText;

// Hidden names are included, so a temporary file starting with a dot would be noticed too. A
// folder that cannot be opened gives an empty set.
std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> out;
    DIR* dir = opendir(folder.c_str());
    while (dirent* e = dir ? readdir(dir) : nullptr)
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.insert(e->d_name);
    if (dir) closedir(dir);
    return out;
}

class ReplacementFileTest : public ::testing::TestWithParam<bool> {};

TEST_P(ReplacementFileTest, TargetChangesOnlyOnCommit) {
    CTempDir dir;
    const std::string target = dir / "file.dat";
    WriteText(target, "old");
    std::string error;
    {
        // The inner scope ends without Commit, so the destructor has to discard the nine bytes
        // written.
        CReplacementFile file(GetParam());
        ASSERT_TRUE(file.Create(target, error)) << error;
        ASSERT_TRUE(file.Write("new bytes", 9, error)) << error;
        EXPECT_EQ(file.Size(), 9u);
        EXPECT_EQ(ReadText(target), "old");
    }  // abandoned
    EXPECT_EQ(ReadText(target), "old");
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>({"file.dat"}));

    CReplacementFile file(GetParam());
    ASSERT_TRUE(file.Create(target, error)) << error;
    ASSERT_TRUE(file.Write("new bytes", 9, error)) << error;
    ASSERT_TRUE(file.Commit(error)) << error;
    EXPECT_EQ(ReadText(target), "new bytes");
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>({"file.dat"}));

    // A new file gets the usual mode of new files.
    CReplacementFile fresh(GetParam());
    // Nothing is written before this commit, so an empty replacement must also produce a file.
    ASSERT_TRUE(fresh.Create(dir / "fresh.dat", error)) << error;
    ASSERT_TRUE(fresh.Commit(error)) << error;
    struct stat st;
    ASSERT_EQ(stat((dir / "fresh.dat").c_str(), &st), 0);
    // umask can only be read by setting it, so it is set to 0 and put back at once. With a mask of
    // 022 the expected mode is 0644.
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST_P(ReplacementFileTest, FailedCommitLeavesNothingBehind) {
    CTempDir dir;
    mkdir((dir / "busy").c_str(), 0755);
    WriteText(dir / "busy/inside", "x");  // a folder that is not empty cannot be replaced
    std::string error;
    CReplacementFile file(GetParam());
    // Create succeeds although the target is a folder; the conflict comes out only at Commit. The
    // error text is the target's path followed by the system's message, without the name of any
    // temporary file.
    ASSERT_TRUE(file.Create(dir / "busy", error)) << error;
    ASSERT_TRUE(file.Write("x", 1, error));
    EXPECT_FALSE(file.Commit(error));
    EXPECT_EQ(error, dir / "busy" + ": Is a directory");
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>({"busy"}));

    CReplacementFile nowhere(GetParam());
    EXPECT_FALSE(nowhere.Create(dir / "missing/file.dat", error));
    EXPECT_EQ(error, dir / "missing/file.dat" + ": No such file or directory");
}

mode_t Umask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// The mask 07777 keeps the set-id bits, without which the row for 04755 could not show that they
// were dropped.
mode_t ModeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A replaced file keeps its bits whatever the new bytes are; a new one gets those of a
// plain creation, with the execute bits when its bytes begin as a program.
TEST_P(ReplacementFileTest, PermissionBitsOfTheNewFile) {
    const mode_t file = 0666 & ~Umask(), program = 0777 & ~Umask();
    // An installed mode decides the result by itself; the written bytes matter only for a new
    // file. The writes are a list because the opening bytes may arrive in pieces: 7F, E, L and F
    // written separately must still be recognised as a program.
    const struct Row {
        const char* name;
        mode_t installed;  // 0: no installed file
        std::vector<std::string> writes;
        mode_t expected;
    } rows[] = {
        {"installed program, new bytes plain", 0755, {"plain"}, 0755},
        {"installed data, new bytes a program", 0640, {"#!/bin/sh\n"}, 0640},
        {"installed read-only", 0444, {"x"}, 0444},
        {"set-id bits are not carried over", 04755, {"\x7f" "ELF"}, 0755},
        {"new plain file", 0, {"plain"}, file},
        {"new empty file", 0, {}, file},
        {"new script", 0, {"#!/bin/sh\nexit 0\n"}, program},
        {"new ELF program", 0, {std::string("\x7f" "ELF\x02\x01\x01\0", 8)}, program},
        {"new program written a byte at a time", 0, {"\x7f", "E", "L", "F", "\x02"}, program},
        {"a lone hash is no script", 0, {"#", " comment"}, file},
        {"an ELF header cut short", 0, {"\x7f" "EL"}, file},
        {"ELF in other letter case", 0, {"\x7f" "elf"}, file},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CTempDir dir;
        const std::string target = dir / "file";
        if (row.installed) {
            WriteText(target, "installed");
            // chmod is not subject to the umask, so the file gets exactly the row's mode. It comes
            // after the write because 0444 would bar an ordinary user from writing.
            ASSERT_EQ(chmod(target.c_str(), row.installed), 0);
        }
        std::string error;
        CReplacementFile replacement(GetParam());
        ASSERT_TRUE(replacement.Create(target, error)) << error;
        for (const std::string& bytes : row.writes)
            ASSERT_TRUE(replacement.Write(bytes.data(), bytes.size(), error)) << error;
        ASSERT_TRUE(replacement.Commit(error)) << error;
        EXPECT_EQ(ModeOf(target), row.expected) << std::oct << ModeOf(target);
    }
}

// A write that fails part-way (here at the file size limit) may leave some of its
// bytes; Rewind drops them, so that the same bytes written again appear once.
TEST_P(ReplacementFileTest, RewindDropsWhatAFailedWriteLeft) {
    CTempDir dir;
    const std::string target = dir / "file.dat";
    std::string error;
    CReplacementFile file(GetParam());
    ASSERT_TRUE(file.Create(target, error)) << error;
    ASSERT_TRUE(file.Write("head:", 5, error)) << error;

    rlimit previous;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    sighandler_t handler = signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered, so it can be raised again below. After the 5 bytes of
    // "head:", a limit of 12 leaves room for 7 of the 16 body bytes.
    rlimit small{12, previous.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string body = "0123456789abcdef";
    const bool written = file.Write(body.data(), body.size(), error);
    // Result and error are kept and judged only after limit and handler are restored. A failing
    // ASSERT leaves the test at once and would pass the 12-byte limit on to later tests.
    const int failure = file.WriteError();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &previous), 0);
    signal(SIGXFSZ, handler);
    ASSERT_FALSE(written);
    EXPECT_EQ(failure, EFBIG);
    // Size counts completed writes only, so it stays at 5 even if some body bytes reached the
    // file.
    EXPECT_EQ(file.Size(), 5u);

    // Without this step the retry could follow the leftover bytes and give "head:0123456" before
    // the full body.
    ASSERT_TRUE(file.Rewind());
    ASSERT_TRUE(file.Write(body.data(), body.size(), error)) << error;
    ASSERT_TRUE(file.Commit(error)) << error;
    EXPECT_EQ(ReadText(target), "head:" + body);
}

// Whether the target is there is decided at Commit, not at Create: a file that took
// the name meanwhile is replaced as any other, and a target gone meanwhile is made new.
TEST_P(ReplacementFileTest, TargetThatComesOrGoesBeforeCommitIsTakenAsItIsThen) {
    CTempDir dir;
    const std::string target = dir / "file.dat";
    std::string error;
    for (const bool presentAtCommit : {true, false}) {
        SCOPED_TRACE(presentAtCommit ? "came" : "went");
        if (!presentAtCommit) WriteText(target, "old");
        CReplacementFile file(GetParam());
        ASSERT_TRUE(file.Create(target, error)) << error;
        ASSERT_TRUE(file.Write("new bytes", 9, error)) << error;
        if (presentAtCommit) {
            WriteText(target, "in the way");
            ASSERT_EQ(chmod(target.c_str(), 0600), 0);
        } else {
            ASSERT_EQ(unlink(target.c_str()), 0);
        }
        ASSERT_TRUE(file.Commit(error)) << error;
        EXPECT_EQ(ReadText(target), "new bytes");
        EXPECT_EQ(Names(dir.Path()), std::set<std::string>({"file.dat"}));
        struct stat st;
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        // The bits of the file replaced, or those of a new one.
        const mode_t mask = umask(0);
        umask(mask);
        EXPECT_EQ(st.st_mode & 0777, presentAtCommit ? 0600u : (0666u & ~mask));
        ASSERT_EQ(unlink(target.c_str()), 0);
    }
}

// The flag also names the runs, so a failure report ends in Unnamed for true and Named for false.
INSTANTIATE_TEST_SUITE_P(BothForms, ReplacementFileTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Unnamed" : "Named"; });

}  // namespace
