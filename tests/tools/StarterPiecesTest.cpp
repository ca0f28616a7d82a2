// The starter's pieces in-process: where the game folder is, making and checking it, and
// the copy that never replaces a present file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/os/ScopedFd.h"
#include "tests/support/TempDir.h"
#include "tools/starter/GameFolder.h"
#include "tools/starter/MissingFileCopy.h"

namespace {

using testing_support::CTempDir;
using testing_support::ReadText;
using testing_support::WriteText;

// The lstat call reports a link itself, not what it points to. The mask 07777 drops the file type
// but keeps the setuid, setgid and sticky bits beside the nine permission bits. A path that cannot
// be read gives 0, so comparing it with a real mode fails the expectation instead of stopping the
// test.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Directory iteration has no fixed order, so the names are sorted before they are compared with a
// literal list. Hidden entries are listed too, so a temporary file left by a copy shows up
// whatever its name.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Both settings go in as arguments, so the test leaves its own environment alone. An accepted
// folder comes out with repeated slashes joined and exactly one at the end: "/srv//games/sky/"
// gives "/srv/games/sky/", and "/srv/games" gives "/srv/games/". An unset game folder falls back
// to the home, while an empty one is refused.
TEST(StarterGameFolder, ResolvesOrRefusesEachSetting) {
    struct Row {
        const char* gameDir;
        const char* home;
        const char* folder;  // null: refused
        // Looked for as a part of the message, and only in refused rows; the accepted rows leave
        // it empty.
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
        // Null stands for an unset variable and must be replaced before the text is joined,
        // because adding a null char pointer to a std::string is undefined.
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

// O_DIRECTORY makes the open fail on anything but a folder. The returned object owns the
// descriptor, so the caller must keep it alive for as long as the number from Get() is in use.
os::CScopedFd OpenFolder(const std::string& path) {
    return os::CScopedFd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

TEST(StarterGameFolder, CreatesMissingParentsWithMode0755) {
    CTempDir dir;
    // The umask belongs to the whole process and cuts bits from the mode of each new folder.
    // Fixing it at 022 keeps the expected 0755 independent of the shell that runs the tests.
    const mode_t old = umask(022);
    std::string error;
    os::CScopedFd fd;
    EXPECT_EQ(starter::OpenGameFolder(dir / "home/Games/Skyvault/", nullptr, fd, error),
              starter::FolderCheck::Safe)
        << error;
    // EXPECT_EQ does not leave the test when it fails, so the old mask is put back in either case.
    umask(old);
    EXPECT_TRUE(fd.IsOpen());
    EXPECT_EQ(ModeOf(dir / "home"), 0755u);
    EXPECT_EQ(ModeOf(dir / "home/Games/Skyvault"), 0755u);
    // Present folders are fine, and their modes stay.
    chmod((dir / "home").c_str(), 0700);
    // The second call gets an fd that is still open from the first. The 0700 set just before
    // differs from the 0755 used for new folders, so a call that reset modes would be noticed.
    EXPECT_EQ(starter::OpenGameFolder(dir / "home/Games/Skyvault/", nullptr, fd, error),
              starter::FolderCheck::Safe)
        << error;
    EXPECT_EQ(ModeOf(dir / "home"), 0700u);
}

TEST(StarterGameFolder, RefusesAFileInTheWay) {
    CTempDir dir;
    WriteText(dir / "Games", "not a folder");
    std::string error;
    os::CScopedFd fd;
    EXPECT_EQ(starter::OpenGameFolder(dir / "Games/Skyvault/", nullptr, fd, error),
              starter::FolderCheck::Failed);
    // The closing quote is part of the searched text, so the message must name the blocking entry
    // "Games" and not the whole requested path.
    EXPECT_NE(error.find(dir / "Games\" exists and is not a folder"), std::string::npos) << error;
}

// Below the player's home (or below "/" for a game folder elsewhere) every folder on the
// path must be the player's or root's, closed to others unless sticky, and no link is
// followed; the home itself is the player's to arrange.
TEST(StarterGameFolder, ChecksThePathBelowTheHome) {
    struct Row {
        const char* what;
        // Gets the test folder's path and appends names straight to it, so that path has to end
        // with a slash.
        std::function<void(const std::string& dir)> arrange;
        const char* game;     // below the test folder
        const char* problem;  // null: safe
    } rows[] = {
        {"a home open to all", [](const std::string& d) { chmod((d + "home").c_str(), 0777); },
         "home/Games/Skyvault/", nullptr},
        {"a home reached through a link",
         [](const std::string& d) {
             // The real folder moves away first, because a link cannot be created under a name
             // still in use.
             std::filesystem::rename(d + "home", d + "real-home");
             std::filesystem::create_directory_symlink(d + "real-home", d + "home");
         },
         "home/Games/Skyvault/", nullptr},
        {"a sticky folder below the home, like /tmp",
         [](const std::string& d) { chmod((d + "home/Games").c_str(), 01777); },
         "home/Games/Skyvault/", nullptr},
        {"a folder below the home that its group can write",
         [](const std::string& d) { chmod((d + "home/Games").c_str(), 0775); },
         "home/Games/Skyvault/", "can be written by other users"},
        {"a folder below the home of another user",
         [](const std::string& d) { (void)!chown((d + "home/Games").c_str(), 4242, 4242); },
         "home/Games/Skyvault/", "belongs to another user (uid 4242)"},
        {"a link below the home",
         [](const std::string& d) {
             // The loop has already made home/Games, so it must go before a link can take its
             // name. The link's target stays empty unless something is created through it.
             std::filesystem::remove_all(d + "home/Games");
             std::filesystem::create_directory(d + "elsewhere");
             std::filesystem::create_directory_symlink(d + "elsewhere", d + "home/Games");
         },
         "home/Games/Skyvault/", "is a symbolic link"},
        {"a game folder elsewhere below a folder open to all",
         [](const std::string& d) {
             // The explicit chmod gives 0777 whatever the umask is. Without the sticky bit this is
             // refused, unlike the 01777 row above.
             std::filesystem::create_directory(d + "shared");
             chmod((d + "shared").c_str(), 0777);
         },
         "shared/Skyvault/", "can be written by other users"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row gets a fresh folder, so changed modes, owners and links do not reach the next
        // one.
        CTempDir dir;
        std::filesystem::create_directories(dir / "home/Games");
        row.arrange(dir.Path());
        const std::string home = dir / "home";
        std::string error;
        os::CScopedFd fd;
        const starter::FolderCheck check =
            starter::OpenGameFolder(dir / row.game, home.c_str(), fd, error);
        if (!row.problem) {
            EXPECT_EQ(check, starter::FolderCheck::Safe) << error;
            continue;
        }
        // Unsafe is a separate result from Failed, which a plain file in the way gives.
        EXPECT_EQ(check, starter::FolderCheck::Unsafe);
        EXPECT_NE(error.find(row.problem), std::string::npos) << error;
        // The reason has to stay on one line, as the starter's refusal is expected to be a single
        // line of error output.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        // A refusal must hand out no descriptor, so a caller cannot go on working in the folder.
        EXPECT_FALSE(fd.IsOpen());
        // Only the row with the link below the home makes this folder; the others skip the check.
        if (std::filesystem::exists(dir / "elsewhere")) {
            EXPECT_TRUE(std::filesystem::is_empty(dir / "elsewhere"))
                << "nothing made through the link";
        }
    }
}

TEST(StarterCopy, CopiesAMissingFileWithItsModeAndNoLeftovers) {
    // Group and other write never reach the copy.
    for (auto [mode, copied] : {std::pair{0755u, 0755u}, {0644u, 0644u}, {0777u, 0755u}}) {
        // The mode is traced in decimal, so 0755 appears as 493, 0644 as 420 and 0777 as 511.
        SCOPED_TRACE(mode);
        CTempDir dir;
        WriteText(dir / "Orvix.exe", "#!/bin/sh\necho launcher\n");
        // Unlike file creation, chmod ignores the umask, so the source really has 0777 in the last
        // row and the copy's 0755 shows the two write bits being removed.
        chmod((dir / "Orvix.exe").c_str(), mode);
        std::filesystem::create_directory(dir / "game");
        std::string error;
        // The temporary from OpenFolder lives until the end of this whole statement, so its
        // descriptor stays open during the copy.
        EXPECT_EQ(starter::CopyWhenMissing(dir / "Orvix.exe", OpenFolder(dir / "game").Get(),
                                           dir / "game/", "Orvix.exe", error),
                  starter::CopyResult::Copied)
            << error;
        EXPECT_EQ(ReadText(dir / "game/Orvix.exe"), "#!/bin/sh\necho launcher\n");
        EXPECT_EQ(ModeOf(dir / "game/Orvix.exe"), copied);
        EXPECT_EQ(Names(dir / "game"), std::vector<std::string>{"Orvix.exe"});
    }
}

TEST(StarterCopy, LeavesWhateverIsAtTheTargetAlone) {
    CTempDir dir;
    WriteText(dir / "Interface.dll", "installed");
    std::filesystem::create_directory(dir / "game");
    WriteText(dir / "game/Interface.dll", "updated by the launcher");
    chmod((dir / "game/Interface.dll").c_str(), 0600);
    // The link's target does not exist. A check that followed links would take the name for free,
    // so this row shows that the link itself counts as present.
    std::filesystem::create_symlink(dir / "gone", dir / "game/Orvix.exe");
    std::string error;
    const os::CScopedFd game = OpenFolder(dir / "game");
    // Both names use the same source, because its content must not matter once the target name is
    // taken.
    for (const char* name : {"Interface.dll", "Orvix.exe"})
        EXPECT_EQ(
            starter::CopyWhenMissing(dir / "Interface.dll", game.Get(), dir / "game/", name, error),
            starter::CopyResult::AlreadyPresent)
            << name;
    EXPECT_EQ(ReadText(dir / "game/Interface.dll"), "updated by the launcher");
    EXPECT_EQ(ModeOf(dir / "game/Interface.dll"), 0600u);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "game/Orvix.exe"));
    EXPECT_EQ(Names(dir / "game"), (std::vector<std::string>{"Interface.dll", "Orvix.exe"}));
}

TEST(StarterCopy, FailsOnAMissingOrOddSourceWithoutLeftovers) {
    CTempDir dir;
    // Both rows share this folder, and it must be empty after each of them.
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
        EXPECT_EQ(starter::CopyWhenMissing(row.source, OpenFolder(dir / "game").Get(),
                                           dir / "game/", "Orvix.exe", error),
                  starter::CopyResult::Failed);
        // The message has to name the source path as well as the reason, so the user can tell
        // which file is at fault.
        EXPECT_NE(error.find(row.source), std::string::npos) << error;
        EXPECT_NE(error.find(row.errorPart), std::string::npos) << error;
        EXPECT_TRUE(Names(dir / "game").empty());
    }
}

}  // namespace
