/*
 * Scans small folders made on disk and checks the resulting list, the refusals and the warnings.
 * Each case builds its tree first, since a scan reads what is there at that moment, and then looks
 * at the entries or at the error text. A refusal makes the scan fail, while a warning leaves it
 * successful.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/TempDir.h"
#include "tools/pack/SourceTree.h"

namespace pack {
namespace {

using testing_support::CTempDir;
using testing_support::WriteText;

// Flattens each entry to one string, so that a wrong order shows as a readable difference. The
// folder part already ends with its backslash, or is empty at the root.
std::vector<std::string> Listed(const CSourceTree& tree) {
    std::vector<std::string> out;
    for (const auto& e : tree.Entries())
        out.push_back((e.m_bDirectory ? "D " : "F ") + e.m_strFolder + e.m_strName);
    return out;
}

// Within a folder the files come before the subfolders, and the contents of a subfolder follow
// after both. Bytes decide inside each group: "Z" (0x5A) precedes "a" (0x61), and 0xC4 counts as
// unsigned and so follows "a".
TEST(SourceTree, FolderEntriesComeFirstAndNamesSortBytewise) {
    CTempDir dir;
    // Made in an order unlike the expected one.
    std::filesystem::create_directories(dir / "b/z");
    std::filesystem::create_directories(dir / "B2");
    WriteText(dir / "b/z/deep.txt", "1");
    WriteText(dir / "b/\xC4\xE3.txt", "22");
    WriteText(dir / "b/a.txt", "333");
    WriteText(dir / "a b.txt", "");
    WriteText(dir / "Zed.txt", "4444");

    CSourceTree tree;
    ASSERT_TRUE(tree.Scan(dir.Path())) << tree.Error();
    EXPECT_EQ(Listed(tree),
              (std::vector<std::string>{"F Zed.txt", "F a b.txt", "D B2", "D b", "F b\\a.txt",
                                        "F b\\\xC4\xE3.txt", "D b\\z", "F b\\z\\deep.txt"}));
    // 1 + 2 + 3 + 0 + 4 bytes; folders add nothing.
    EXPECT_EQ(tree.TotalFileBytes(), 10u);
    // The local path keeps the slashes of the file system, unlike the backslashes in the entry's
    // own folder.
    EXPECT_EQ(tree.Entries()[4].m_strLocalPath, dir / "b/a.txt");
    EXPECT_EQ(tree.Entries()[4].m_status.m_size, 3u);
    EXPECT_TRUE(tree.Warnings().empty());
}

TEST(SourceTree, RefusesWhatALauncherCannotTake) {
    struct Row {
        const char* what;
        // A plain function pointer, so the lambdas capture nothing and take the root as their
        // argument.
        void (*make)(const std::string& root);
        const char* error;
    };
    const Row rows[] = {
        {"backslash", [](const std::string& r) { WriteText(r + "a\\b.txt", "x"); },
         "the name holds a backslash"},
        {"line break", [](const std::string& r) { WriteText(r + "a\nb.txt", "x"); },
         "the name holds a line break"},
        {"letter case",
         [](const std::string& r) {
             // A folder and a file clash as well, not just two files. Both can exist only on a
             // file system that respects letter case.
             std::filesystem::create_directories(r + "Data");
             WriteText(r + "data", "x");
         },
         "'Data' and 'data' differ only in letter case"},
        {"drive letter", [](const std::string& r) { WriteText(r + "C:x.txt", "x"); },
         "a launcher refuses the path C:x.txt"},
        {"symbolic link",
         [](const std::string& r) { ASSERT_EQ(symlink("/etc/passwd", (r + "l.txt").c_str()), 0); },
         "neither a regular file nor a folder"},
        {"too long",
         [](const std::string& r) {
             std::string folder = r;
             // Six names of 200 bytes with their slashes make 1206 bytes, and "x.txt" brings the
             // path to 1211. Each name stays below the 255 bytes that Linux file systems commonly
             // allow, so the tree can be created and the scan is what refuses it.
             for (int i = 0; i < 6; ++i) {
                 folder += std::string(200, 'f') + "/";
                 std::filesystem::create_directories(folder);
             }
             WriteText(folder + "x.txt", "x");
         },
         "the path is longer than a launcher reads"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A fresh folder for each row, so that one row's offending name cannot cause the next
        // row's error.
        CTempDir dir;
        row.make(dir.Path());
        CSourceTree tree;
        EXPECT_FALSE(tree.Scan(dir.Path()));
        EXPECT_NE(tree.Error().find(row.error), std::string::npos) << tree.Error();
    }
}

TEST(SourceTree, WarnsOfAFileWithoutADotInItsPath) {
    CTempDir dir;
    WriteText(dir / "README", "x");
    CSourceTree tree;
    ASSERT_TRUE(tree.Scan(dir.Path()));
    ASSERT_EQ(tree.Warnings().size(), 1u);
    // The `/` merely joins text here: the warning has to begin with the file's full path followed
    // by this message.
    EXPECT_EQ(tree.Warnings()[0].rfind(dir / "README: no '.'", 0), 0u);
}

}  // namespace
}  // namespace pack
