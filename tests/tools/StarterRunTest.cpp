// The built starter, run from an install tree of its own (bin/orvix beside
// lib/orvix/) with a stand-in launcher that records where and how it was started.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::CRunResult;
using testing_support::ReadText;
using testing_support::WriteText;

// Writes its working folder, its own path (as run: relative to the game folder, which
// the starter enters first) and each argument, one a line.
constexpr const char* kStandInLauncher =
    "#!/bin/sh\n"
    "{ pwd; echo \"$0\"; for a in \"$@\"; do echo \"[$a]\"; done; } > started.txt\n";

class StarterRun : public testing::Test {
protected:
    // A test may call this again to rebuild the tree, but must remove "usr" first: copy_file fails
    // when its target exists.
    void SetUp() override {
        std::filesystem::create_directories(m_dir / "usr/bin");
        std::filesystem::create_directories(m_dir / "usr/lib/orvix");
        std::filesystem::copy_file(ORVIX_STARTER_BINARY, m_dir / "usr/bin/orvix");
        WriteText(m_dir / "usr/lib/orvix/Orvix.exe", kStandInLauncher);
        // The mode is set explicitly because the starter's copy takes its mode from this file, and
        // the first-run test expects 0755 there.
        chmod((m_dir / "usr/lib/orvix/Orvix.exe").c_str(), 0755);
        WriteText(m_dir / "usr/lib/orvix/Interface.dll", "skin library");
    }

    // The program's path goes in front of the given arguments. An entry "NAME=value" sets a
    // variable, and a bare "NAME" stands for one that is unset.
    CRunResult Run(std::vector<std::string> args, std::vector<std::string> env) {
        args.insert(args.begin(), m_dir / "usr/bin/orvix");
        return testing_support::RunProgram(args, env);
    }
    CRunResult RunIn(const std::string& game, std::vector<std::string> args = {}) {
        return Run(std::move(args), {"ORVIX_GAME_DIR=" + game});
    }

    testing_support::CTempDir m_dir;
};

TEST_F(StarterRun, FirstRunMakesTheFolderCopiesBothFilesAndStartsTheCopyThere) {
    // The child process inherits the umask, so it must be set before the run for the new folder to
    // come out as 0755.
    const mode_t old = umask(022);
    CRunResult run =
        Run({"--repair", "two words", ""}, {"ORVIX_GAME_DIR", "HOME=" + (m_dir / "home")});
    // Put back before the ASSERT below, which leaves the test at once when it fails.
    umask(old);
    ASSERT_EQ(run.m_nCode, 0) << run.m_strErr;
    // No slash at the end, because the text is compared with what pwd prints.
    const std::string game = m_dir / "home/Games/Skyvault";
    // The brackets show where each argument begins and ends: "two words" must arrive as one
    // argument, and the empty one must survive as "[]".
    EXPECT_EQ(ReadText(game + "/started.txt"),
              game + "\n./Orvix.exe\n[--repair]\n[two words]\n[]\n");
    EXPECT_EQ(ReadText(game + "/Orvix.exe"), kStandInLauncher);
    EXPECT_EQ(ReadText(game + "/Interface.dll"), "skin library");
    struct stat st {};
    ASSERT_EQ(stat(game.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    ASSERT_EQ(stat((game + "/Orvix.exe").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
}

TEST_F(StarterRun, LaterRunsKeepTheGameFolderCopies) {
    const std::string game = m_dir / "game";
    ASSERT_EQ(RunIn(game).m_nCode, 0);
    // The launcher has updated itself and its skin library since.
    WriteText(game + "/Orvix.exe", "#!/bin/sh\necho updated > started.txt\n");
    WriteText(game + "/Interface.dll", "new skin");
    CRunResult run = RunIn(game);
    ASSERT_EQ(run.m_nCode, 0) << run.m_strErr;
    // The installed launcher would have written its folder and arguments here, so "updated" shows
    // that the game folder's own copy was run.
    EXPECT_EQ(ReadText(game + "/started.txt"), "updated\n");
    EXPECT_EQ(ReadText(game + "/Interface.dll"), "new skin");
    // A missing one comes back, beside the updated launcher.
    std::filesystem::remove(game + "/Interface.dll");
    ASSERT_EQ(RunIn(game).m_nCode, 0);
    // This is the installed text and not "new skin", so the file was copied again from the install
    // tree.
    EXPECT_EQ(ReadText(game + "/Interface.dll"), "skin library");
    EXPECT_EQ(ReadText(game + "/started.txt"), "updated\n");
}

TEST_F(StarterRun, FailsClearlyWithoutStartingAnything) {
    struct Row {
        const char* what;
        std::vector<std::string> env;
        // Null leaves the install tree complete.
        const char* removeInstalled;  // a file taken from the install tree first
        std::string errorPart;
    } rows[] = {
        {"installed skin library missing",
         {"ORVIX_GAME_DIR=" + (m_dir / "g1")},
         "Interface.dll",
         "orvix: cannot open the installed file \"" + (m_dir / "usr/lib/orvix/Interface.dll") +
             "\""},
        {"relative game folder",
         {"ORVIX_GAME_DIR=games"},
         nullptr,
         "orvix: ORVIX_GAME_DIR \"games\" is not an absolute path"},
        {"no home", {"ORVIX_GAME_DIR", "HOME"}, nullptr, "orvix: HOME is not set"},
        {"game folder is a file",
         {"ORVIX_GAME_DIR=" + (m_dir / "usr/bin/orvix/game")},
         nullptr,
         "exists and is not a folder"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // An earlier row may have removed an installed file, so the tree is rebuilt for each row.
        // Removing it first is what lets SetUp copy the starter again.
        std::filesystem::remove_all(m_dir / "usr");
        SetUp();
        if (row.removeInstalled)
            std::filesystem::remove(m_dir / "usr/lib/orvix/" + row.removeInstalled);
        CRunResult run = Run({}, row.env);
        EXPECT_NE(run.m_nCode, 0);
        EXPECT_NE(run.m_strErr.find(row.errorPart), std::string::npos) << run.m_strErr;
        // The first row names g1 as its game folder, so a launcher started there would leave this
        // file behind.
        EXPECT_FALSE(std::filesystem::exists(m_dir / "g1/started.txt"));
    }
}

// A game folder, or a launcher or skin library in it, that another user could have put
// there or can change: the starter says why in one line, exits 2 and runs nothing.
TEST_F(StarterRun, RefusesWhatAnotherUserCouldHavePlanted) {
    // A uid that must be neither root's nor that of the user running the tests. Giving files to it
    // needs the right to change owners. Being constexpr, it can be used in the lambdas without a
    // capture.
    constexpr uid_t kOther = 4242;
    // Writes to its current folder, which is the game folder once the starter has entered it, so
    // started.txt there proves that it ran.
    constexpr const char* kPlanted = "#!/bin/sh\necho planted > started.txt\n";
    struct Row {
        const char* what;
        std::function<void(const std::string& game)> arrange;
        std::string errorPart;
    } rows[] = {
        {"a shared game folder anyone can write",
         [](const std::string& game) { chmod(game.c_str(), 0777); },
         "can be written by other users"},
        {"a game folder of another user",
         [](const std::string& game) { (void)!chown(game.c_str(), kOther, kOther); },
         "belongs to another user (uid 4242)"},
        {"a launcher of another user",
         [](const std::string& game) {
             (void)!chown((game + "/Orvix.exe").c_str(), kOther, kOther);
         },
         "Orvix.exe\" belongs to another user"},
        {"a launcher its group can write",
         [](const std::string& game) { chmod((game + "/Orvix.exe").c_str(), 0775); },
         "Orvix.exe\" can be written by other users"},
        {"a skin library anyone can write",
         [](const std::string& game) { chmod((game + "/Interface.dll").c_str(), 0666); },
         "Interface.dll\" can be written by other users"},
        {"a launcher that is a link",
         [](const std::string& game) {
             // The moved file keeps its owner and mode, so the link is the only reason left to
             // refuse.
             std::filesystem::rename(game + "/Orvix.exe", game + "/real.exe");
             std::filesystem::create_symlink(game + "/real.exe", game + "/Orvix.exe");
         },
         "Orvix.exe\" is a symbolic link"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string game = m_dir / "shared/game";
        std::filesystem::remove_all(m_dir / "shared");
        std::filesystem::create_directories(game);
        // The modes here and below are set explicitly, so the umask plays no part and the row's
        // own change is the only thing wrong.
        chmod(game.c_str(), 0755);
        WriteText(game + "/Orvix.exe", kPlanted);
        chmod((game + "/Orvix.exe").c_str(), 0755);
        // With both files present the starter has nothing to copy, and must judge the ones it
        // finds.
        WriteText(game + "/Interface.dll", "planted skin");
        chmod((game + "/Interface.dll").c_str(), 0644);
        // Has to come after the chmod calls above, which would otherwise undo a row's changed
        // mode.
        row.arrange(game);
        CRunResult run = RunIn(game);
        EXPECT_EQ(run.m_nCode, 2);
        // Searching backwards from position 0 can match only at the very start, so this checks
        // that the message begins with "orvix: ".
        EXPECT_EQ(run.m_strErr.rfind("orvix: ", 0), 0u) << run.m_strErr;
        EXPECT_NE(run.m_strErr.find(row.errorPart), std::string::npos) << run.m_strErr;
        // One newline in all means a single line with its line end, and nothing printed after it.
        EXPECT_EQ(std::count(run.m_strErr.begin(), run.m_strErr.end(), '\n'), 1) << run.m_strErr;
        EXPECT_FALSE(std::filesystem::exists(game + "/started.txt")) << "the planted launcher ran";
    }
}

TEST_F(StarterRun, ALauncherThatCannotRunIsAnError) {
    const std::string game = m_dir / "game";
    std::filesystem::create_directories(game);
    // A present file is not replaced by the installed launcher, and 0644 gives no write access to
    // others. The run therefore gets as far as starting the file, which fails because it has no
    // execute bit.
    WriteText(game + "/Orvix.exe", "not a program");
    chmod((game + "/Orvix.exe").c_str(), 0644);
    CRunResult run = RunIn(game);
    EXPECT_NE(run.m_nCode, 0);
    // The message gives the full path, although the launcher is started as "./Orvix.exe" from
    // inside the game folder.
    EXPECT_NE(run.m_strErr.find("orvix: cannot start \"" + game + "/Orvix.exe\""),
              std::string::npos)
        << run.m_strErr;
}

}  // namespace
