/*
 * Checks the operation from two sides: the record it builds from its arguments, and what it does
 * to real files in a fresh temporary folder. The constructor carries out the operation, so each
 * test just creates an object and then looks at the path lists or at the disk.
 */
#include "platform/os/ShellFileOp.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/TempDir.h"

using testing_support::CTempDir;
using testing_support::ReadText;
using testing_support::WriteText;

namespace {

TEST(ShellFileOpTest, PathListsHaveTheShellForm) {
    CShellFileOp op(nullptr, 0, "a\\b", "", 0, "");  // code 0 builds and runs nothing
    // The length is given because a view made from the bare literal would end at its first zero:
    // three characters of path and two zeros make 5.
    EXPECT_EQ(op.SourceList(), std::string_view("a\\b\0\0", 5));
    // An empty path is appended like any other: its zero, then the list's final zero.
    EXPECT_EQ(op.DestinationList(), std::string_view("\0\0", 2));
    EXPECT_EQ(op.Record().lpszProgressTitle, nullptr);
    EXPECT_EQ(op.Record().wFunc, 0u);

    CShellFileOp titled(nullptr, 0, "", "dest", 0x215, "Delete temporary files");
    EXPECT_EQ(titled.SourceList(), std::string_view("\0\0", 2));
    EXPECT_EQ(titled.DestinationList(), std::string_view("dest\0\0", 6));
    EXPECT_STREQ(titled.Record().lpszProgressTitle, "Delete temporary files");
    EXPECT_EQ(titled.Record().fFlags, 0x215);
}

TEST(ShellFileOpTest, DeleteRemovesAFolderTreeSilently) {
    CTempDir dir;
    std::filesystem::create_directories(dir / "_Temp/sub/deeper");
    WriteText(dir / "_Temp/pack01.pak", "data");
    WriteText(dir / "_Temp/sub/deeper/x", "data");
    // The default option replaces the mode, so the file is left with owner read alone, and the
    // delete has to remove it all the same.
    std::filesystem::permissions(dir / "_Temp/pack01.pak", std::filesystem::perms::owner_read);
    WriteText(dir / "keep", "k");

    const std::string temp = dir / "_Temp";
    CShellFileOp op(nullptr, FO_DELETE, temp, temp, 0x215, "Delete temporary files");
    EXPECT_FALSE(std::filesystem::exists(dir / "_Temp"));
    EXPECT_EQ(ReadText(dir / "keep"), "k");

    // A missing source is no error the caller sees.
    CShellFileOp again(nullptr, FO_DELETE, temp, temp, 0x215, "");
}

TEST(ShellFileOpTest, CopyMoveAndRename) {
    CTempDir dir;
    WriteText(dir / "a", "1");
    CShellFileOp copy(nullptr, FO_COPY, dir / "a", dir / "b", FOF_SILENT, "");
    CShellFileOp rename(nullptr, FO_RENAME, dir / "b", dir / "c", FOF_SILENT, "");
    // The folder must exist before the move, so that the destination is a place to move into and
    // the file ends up as folder/c. The three operations are a chain: b comes from a, c from b.
    std::filesystem::create_directory(dir / "folder");
    CShellFileOp move(nullptr, FO_MOVE, dir / "c", dir / "folder", FOF_SILENT, "");
    EXPECT_EQ(ReadText(dir / "a"), "1");
    EXPECT_FALSE(std::filesystem::exists(dir / "b"));
    EXPECT_FALSE(std::filesystem::exists(dir / "c"));
    EXPECT_EQ(ReadText(dir / "folder/c"), "1");
}

}  // namespace
