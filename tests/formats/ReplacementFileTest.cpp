#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>

#include "formats/ReplacementFile.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::CTempDir;
using testing_support::ReadText;
using testing_support::WriteText;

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
    ASSERT_TRUE(fresh.Create(dir / "fresh.dat", error)) << error;
    ASSERT_TRUE(fresh.Commit(error)) << error;
    struct stat st;
    ASSERT_EQ(stat((dir / "fresh.dat").c_str(), &st), 0);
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
    ASSERT_TRUE(file.Create(dir / "busy", error)) << error;
    ASSERT_TRUE(file.Write("x", 1, error));
    EXPECT_FALSE(file.Commit(error));
    EXPECT_EQ(error, dir / "busy" + ": Is a directory");
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>({"busy"}));

    CReplacementFile nowhere(GetParam());
    EXPECT_FALSE(nowhere.Create(dir / "missing/file.dat", error));
    EXPECT_EQ(error, dir / "missing/file.dat" + ": No such file or directory");
}

INSTANTIATE_TEST_SUITE_P(BothForms, ReplacementFileTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Unnamed" : "Named"; });

}  // namespace
