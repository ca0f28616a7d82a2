// CFolderNames beside os::FsPath, which it stands in for, on a real folder.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "formats/FolderNames.h"
#include "platform/os/FileSystem.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::CTempDir;
using testing_support::WriteText;

TEST(FolderNamesTest, ResolvesAsFsPathAndLearnsTheNamesAdded) {
    CTempDir dir;
    const std::string folder = dir.Path() + "/";
    WriteText(folder + "Map.dat", "a");
    WriteText(folder + "exact.DAT", "b");
    WriteText(folder + "EXACT.dat", "c");
    ASSERT_EQ(::mkdir((folder + "Sub").c_str(), 0755), 0);
    CFolderNames names;
    names.Reset(folder);
    const struct {
        const char* name;
        const char* local;  // below the folder
        bool exists;
    } rows[] = {
        {"Map.dat", "Map.dat", true},      // as spelled
        {"MAP.DAT", "Map.dat", true},      // in another letter case
        {"exact.DAT", "exact.DAT", true},  // the spelling given wins over another match
        {"EXACT.dat", "EXACT.dat", true},
        {"sub", "Sub", true},  // a folder is a name too
        {"new.dat", "new.dat", false},
        {"sub\\deeper.dat", "Sub/deeper.dat", false},  // more than a name: through FsPath
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        bool exists = !row.exists;
        const std::string local = names.Resolve(row.name, exists);
        EXPECT_EQ(local, folder + row.local);
        EXPECT_EQ(exists, row.exists);
        EXPECT_EQ(local, os::FsPath(folder + row.name));
    }

    // Listed once: a name made behind its back is new to it until it is told.
    WriteText(folder + "Later.dat", "d");
    bool exists = true;
    EXPECT_EQ(names.Resolve("later.dat", exists), folder + "later.dat");
    EXPECT_FALSE(exists);
    names.Added("Later.dat");
    EXPECT_EQ(names.Resolve("later.dat", exists), folder + "Later.dat");
    EXPECT_TRUE(exists);
    // Forgotten, it reads the folder again.
    WriteText(folder + "Other.dat", "e");
    names.Forget();
    EXPECT_EQ(names.Resolve("OTHER.DAT", exists), folder + "Other.dat");
    EXPECT_TRUE(exists);

    // A folder that is not there: every name is new, as FsPath has it.
    names.Reset(folder + "missing/");
    EXPECT_EQ(names.Resolve("Map.dat", exists), folder + "missing/Map.dat");
    EXPECT_FALSE(exists);
}

}  // namespace
