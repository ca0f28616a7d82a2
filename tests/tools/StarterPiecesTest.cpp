// The starter's pieces in-process: where the game folder is, making it, and the copy
// that never replaces a present file.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <gtest/gtest.h>

#include "tests/support/TempDir.h"
#include "tools/starter/GameFolder.h"
#include "tools/starter/MissingFileCopy.h"

namespace {

using testing_support::CTempDir;
using testing_support::ReadText;
using testing_support::WriteText;

// Uses lstat, so a link reports its own mode and not its target's. A missing path gives 0, which
// none of the expected modes equals.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Sorted because a directory iterator promises no order. Hidden names are listed too, so a
// temporary file left behind by a copy would show.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A set game folder wins over the home folder, and an empty one is refused rather than treated as
// unset. Accepted paths come back with repeated slashes collapsed and exactly one at the end:
// "/srv//games/sky/" becomes "/srv/games/sky/". A "." component is refused with the same message
// as "..".
TEST(StarterGameFolder, ResolvesOrRefusesEachSetting) {
    struct Row {
        const char* gameDir;
        const char* home;
        const char* folder;  // null: refused
        const char* errorPart;
    } rows[] = {
        {nullptr, "/home/ann", "/home/ann/Games/Skyvault/", ""},
        {nullptr, "/home/ann//", "/home/ann/Games/Skyvault/", ""},
        {nullptr, "/", "/Games/Skyvault/", ""},
        {"/srv//games/sky/", "/home/ann", "/srv/games/sky/", ""},
        {"/srv/games", nullptr, "/srv/games/", ""},
        {"", "/home/ann", nullptr, "ORVIX_GAME_DIR is empty"},
        {"games/sky", "/home/ann", nullptr, "not an absolute path"},
        {"/", "/home/ann", nullptr, "root folder"},
        {"///", "/home/ann", nullptr, "root folder"},
        {"/home/ann/../../etc", "/home/ann", nullptr, "\"..\""},
        {"/home/./ann", "/home/ann", nullptr, "\"..\""},
        {nullptr, nullptr, nullptr, "HOME is not set"},
        {nullptr, "", nullptr, "HOME is not set"},
        {nullptr, "ann", nullptr, "HOME \"ann\" is not an absolute path"},
        {nullptr, "/home/ann/..", nullptr, "\"..\""},
    };
    for (const Row& row : rows) {
        // Null pointers are replaced before they reach std::string, which must not be built from
        // one.
        SCOPED_TRACE(std::string("ORVIX_GAME_DIR=") + (row.gameDir ? row.gameDir : "(unset)") +
                     " HOME=" + (row.home ? row.home : "(unset)"));
        std::string folder, error;
        const bool ok = starter::ResolveGameFolder(row.gameDir, row.home, folder, error);
        if (row.folder) {
            EXPECT_TRUE(ok) << error;
            EXPECT_EQ(folder, row.folder);
        } else {
            EXPECT_FALSE(ok) << folder;
            EXPECT_NE(error.find(row.errorPart), std::string::npos) << error;
        }
    }
}

TEST(StarterGameFolder, CreatesMissingParentsWithMode0755) {
    CTempDir dir;
    // The umask belongs to the whole process and limits the modes of new folders; 022 makes the
    // expected 0755 independent of the user's setting. The check before the restore is an EXPECT,
    // because a failing ASSERT would return with the umask still changed.
    const mode_t old = umask(022);
    std::string error;
    EXPECT_TRUE(starter::CreateGameFolder(dir / "home/Games/Skyvault/", error)) << error;
    umask(old);
    EXPECT_EQ(ModeOf(dir / "home"), 0755u);
    EXPECT_EQ(ModeOf(dir / "home/Games/Skyvault"), 0755u);
    // Present folders are fine, and their modes stay.
    chmod((dir / "home").c_str(), 0700);
    EXPECT_TRUE(starter::CreateGameFolder(dir / "home/Games/Skyvault/", error)) << error;
    // 0700 differs from the mode a new folder gets, so resetting an existing folder would be
    // noticed.
    EXPECT_EQ(ModeOf(dir / "home"), 0700u);
}

TEST(StarterGameFolder, RefusesAFileInTheWay) {
    CTempDir dir;
    // The obstacle is a parent of the requested folder, and the error has to name that parent
    // rather than the full target.
    WriteText(dir / "Games", "not a folder");
    std::string error;
    EXPECT_FALSE(starter::CreateGameFolder(dir / "Games/Skyvault/", error));
    EXPECT_NE(error.find(dir / "Games\" exists and is not a folder"), std::string::npos) << error;
}

TEST(StarterCopy, CopiesAMissingFileWithItsModeAndNoLeftovers) {
    // Two modes, so that a copy with one fixed mode cannot pass.
    for (mode_t mode : {0755u, 0644u}) {
        SCOPED_TRACE(mode);
        CTempDir dir;
        WriteText(dir / "Orvix.exe", "#!/bin/sh\necho launcher\n");
        // Sets the exact mode whatever the umask made of the new file.
        chmod((dir / "Orvix.exe").c_str(), mode);
        std::filesystem::create_directory(dir / "game");
        std::string error;
        EXPECT_EQ(starter::CopyWhenMissing(dir / "Orvix.exe", dir / "game/Orvix.exe", error),
                  starter::CopyResult::Copied)
            << error;
        EXPECT_EQ(ReadText(dir / "game/Orvix.exe"), "#!/bin/sh\necho launcher\n");
        EXPECT_EQ(ModeOf(dir / "game/Orvix.exe"), mode);
        // Exactly one name: nothing used during the copy may remain beside the target.
        EXPECT_EQ(Names(dir / "game"), std::vector<std::string>{"Orvix.exe"});
    }
}

TEST(StarterCopy, LeavesWhateverIsAtTheTargetAlone) {
    CTempDir dir;
    WriteText(dir / "Interface.dll", "installed");
    std::filesystem::create_directory(dir / "game");
    WriteText(dir / "game/Interface.dll", "updated by the launcher");
    chmod((dir / "game/Interface.dll").c_str(), 0600);
    // A dangling link: a test that follows links would call the target missing, yet the link
    // itself occupies the name and has to be kept.
    std::filesystem::create_symlink(dir / "gone", dir / "game/Orvix.exe");
    std::string error;
    EXPECT_EQ(starter::CopyWhenMissing(dir / "Interface.dll", dir / "game/Interface.dll", error),
              starter::CopyResult::AlreadyPresent);
    // The result must be the same as for a regular file, although opening the target for reading
    // would fail.
    EXPECT_EQ(starter::CopyWhenMissing(dir / "Interface.dll", dir / "game/Orvix.exe", error),
              starter::CopyResult::AlreadyPresent);
    EXPECT_EQ(ReadText(dir / "game/Interface.dll"), "updated by the launcher");
    EXPECT_EQ(ModeOf(dir / "game/Interface.dll"), 0600u);
    // Still a link, so it was neither replaced by a file nor removed.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "game/Orvix.exe"));
    EXPECT_EQ(Names(dir / "game"), (std::vector<std::string>{"Interface.dll", "Orvix.exe"}));
}

// The two sources fail at different points. The missing one cannot be opened at all, whereas Linux
// lets a folder be opened for reading, so the file type has to be examined as well. In both cases
// the message names the source, and the game folder stays empty.
TEST(StarterCopy, FailsOnAMissingOrOddSourceWithoutLeftovers) {
    CTempDir dir;
    std::filesystem::create_directory(dir / "game");
    std::filesystem::create_directory(dir / "folder");
    struct Row {
        std::string source;
        const char* errorPart;
    } rows[] = {
        {dir / "missing", "No such file or directory"},
        {dir / "folder", "is not a regular file"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        std::string error;
        EXPECT_EQ(starter::CopyWhenMissing(row.source, dir / "game/Orvix.exe", error),
                  starter::CopyResult::Failed);
        EXPECT_NE(error.find(row.source), std::string::npos) << error;
        EXPECT_NE(error.find(row.errorPart), std::string::npos) << error;
        EXPECT_TRUE(Names(dir / "game").empty());
    }
}

}  // namespace
