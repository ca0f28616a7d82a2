/*
 * Checks that CreateFolderPath makes the missing folders of a nested path, accepts folders that
 * exist, resolves a bare name against the working folder and gives up quietly when a file blocks
 * the way.
 */
#include "platform/os/CreateFolderPath.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/TempDir.h"

using testing_support::CTempDir;

namespace {

TEST(CreateFolderPathTest, NestedPathWithTrailingSeparator) {
    CTempDir dir;
    CreateFolderPath(dir / "Game/fix/");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "Game/fix"));
    CreateFolderPath(dir / "Game/fix/");  // existing folders are no error
    EXPECT_TRUE(std::filesystem::is_directory(dir / "Game/fix"));
}

TEST(CreateFolderPathTest, BareNameIsMadeInTheWorkingFolder) {
    CTempDir dir;
    std::string old = std::filesystem::current_path();
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    CreateFolderPath("_Temp");
    bool made = std::filesystem::is_directory(dir / "_Temp");
    // The working folder belongs to the whole process, so it is put back before the result is
    // checked.
    ASSERT_EQ(chdir(old.c_str()), 0);
    EXPECT_TRUE(made);
}

TEST(CreateFolderPathTest, FailuresAreSilent) {
    CTempDir dir;
    testing_support::WriteText(dir / "file", "x");
    CreateFolderPath(dir / "file/sub/");  // a file in the way
    EXPECT_FALSE(std::filesystem::exists(dir / "file/sub"));
}

}  // namespace
