/*
 * Checks how downloaded launcher files, waiting beside the installed ones under the same name with
 * a trailing underscore, are verified against a digest list and put in place. The fixture tests
 * start from a temporary folder with an old launcher and an old skin, write pending files and
 * mostly a list, call InstallPendingLauncherFiles, and then look at the result flags and the files
 * on disk. One test forks, because a successful ReExecuteLauncher replaces the process that calls
 * it. The last test covers the parser of the list on its own.
 */
#include "patch/PendingLauncherFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>

#include "formats/MD5.h"
#include "patch/LauncherList.h"
#include "tests/support/TempDir.h"

using testing_support::CTempDir;
using testing_support::ReadText;
using testing_support::WriteText;

namespace {

class PendingLauncherFilesTest : public ::testing::Test {
protected:
    PendingLauncherFilesTest() {
        std::filesystem::create_directory(m_dir / "fix");
        WriteText(m_dir / "Orvix.exe", "old launcher");
        WriteText(m_dir / "Interface.dll", "old skin");
    }
    // Writes two pairs, each a name line and then its digest line. The launcher is spelled
    // \orvix.EXE, so a test that installs Orvix.exe also shows that case and the leading backslash
    // do not matter. An empty digest still takes up its line.
    void List(const std::string& exeDigest, const std::string& skinDigest) {
        WriteText(m_dir / "fix/OrvixVersionCheck.vck",
                  "\\orvix.EXE\r\n" + exeDigest + "\r\n\\Interface.dll\r\n" + skinDigest + "\r\n");
    }
    // GetFileMD5 takes a path, so the text goes through a scratch file, removed again to leave the
    // game folder as the test set it up.
    std::string Digest(const std::string& text) {
        WriteText(m_dir / "digest.tmp", text);
        std::string d = GetFileMD5(m_dir / "digest.tmp");
        std::filesystem::remove(m_dir / "digest.tmp");
        return d;
    }
    CTempDir m_dir;
};

std::string Upper(std::string text) {
    // toupper is undefined for negative values other than EOF, which a plain char may hold, hence
    // the cast.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

TEST_F(PendingLauncherFilesTest, VerifiedFilesAreInstalled) {
    WriteText(m_dir / "Orvix.exe_", "new launcher");
    WriteText(m_dir / "Interface.dll_", "new skin");
    // A digest in capitals verifies as well.
    List(Digest("new launcher"), Upper(Digest("new skin")));
    PendingInstallResult r = InstallPendingLauncherFiles(m_dir.Path(), m_dir / "fix/");
    EXPECT_TRUE(r.launcherReplaced);
    EXPECT_TRUE(r.skinReplaced);
    EXPECT_EQ(ReadText(m_dir / "Orvix.exe"), "new launcher");
    // The replaced launcher is kept under this name, not lost.
    EXPECT_EQ(ReadText(m_dir / "TempOrvix.tmp"), "old launcher");
    EXPECT_EQ(ReadText(m_dir / "Interface.dll"), "new skin");
    EXPECT_EQ(ReadText(m_dir / "Interface.dll.previous"), "old skin") << "kept in case the new one will not load";
    EXPECT_FALSE(std::filesystem::exists(m_dir / "Orvix.exe_"));
    struct stat st;
    ASSERT_EQ(stat((m_dir / "Orvix.exe").c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);
    // Nothing left to do at the next start.
    r = InstallPendingLauncherFiles(m_dir.Path(), m_dir / "fix/");
    EXPECT_FALSE(r.launcherReplaced || r.skinReplaced);
}

// The new files take the installed files' bits; the launcher, which is started again
// from its new file, is executable in every case.
TEST_F(PendingLauncherFilesTest, InstalledFilesKeepTheirBitsAndTheLauncherStaysStartable) {
    // The mask can be read only by setting it, so it is put back at once.
    const mode_t mask = umask(0);
    umask(mask);
    const mode_t program = 0777 & ~mask;
    // With a mask of 022, program is 0755: the second row then expects 0644 | 0111 = 0755 for the
    // launcher, and the third 0755 for the launcher and 0644 for the skin.
    const struct {
        const char* name;
        mode_t exe, skin;  // bits of the installed files; 0: not installed
        mode_t newExe, newSkin;
    } cases[] = {
        {"installed bits kept", 0750, 0640, 0750, 0640},
        {"launcher without execute bits", 0644, 0644, 0644 | (program & 0111), 0644},
        {"nothing installed", 0, 0, program, 0666 & ~mask},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the fixture or the round before left, so that a mode of 0 really means a
        // missing file.
        std::filesystem::remove(m_dir / "Orvix.exe");
        std::filesystem::remove(m_dir / "Interface.dll");
        std::filesystem::remove(m_dir / "TempOrvix.tmp");
        if (c.exe) {
            WriteText(m_dir / "Orvix.exe", "old launcher");
            // chmod sets the exact bits, whatever the umask took off when the file was created.
            ASSERT_EQ(chmod((m_dir / "Orvix.exe").c_str(), c.exe), 0);
        }
        if (c.skin) {
            WriteText(m_dir / "Interface.dll", "old skin");
            ASSERT_EQ(chmod((m_dir / "Interface.dll").c_str(), c.skin), 0);
        }
        WriteText(m_dir / "Orvix.exe_", "new launcher");
        WriteText(m_dir / "Interface.dll_", "new skin");
        List(Digest("new launcher"), Digest("new skin"));
        PendingInstallResult r = InstallPendingLauncherFiles(m_dir.Path(), m_dir / "fix/");
        ASSERT_TRUE(r.launcherReplaced && r.skinReplaced);
        struct stat st;
        ASSERT_EQ(stat((m_dir / "Orvix.exe").c_str(), &st), 0);
        // The 07777 mask drops the file type from st_mode and leaves the permission bits to
        // compare.
        EXPECT_EQ(st.st_mode & 07777, c.newExe) << std::oct << (st.st_mode & 07777);
        ASSERT_EQ(stat((m_dir / "Interface.dll").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.newSkin) << std::oct << (st.st_mode & 07777);
    }
}

TEST_F(PendingLauncherFilesTest, FilesThatDoNotVerifyAreDeleted) {
    const struct {
        const char* name;
        bool writeList;
        std::string exeDigest;
    } cases[] = {
        {"digest differs (a partial download)", true, "0123456789abcdef0123456789abcdef"},
        {"no launcher list", false, ""},
        {"empty digest line", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew in each round, since the round before expects it to be deleted.
        WriteText(m_dir / "Orvix.exe_", "new launcher");
        // Without this, the round that has no list would still find the one from the round before.
        std::filesystem::remove(m_dir / "fix/OrvixVersionCheck.vck");
        if (c.writeList) List(c.exeDigest, "");
        PendingInstallResult r = InstallPendingLauncherFiles(m_dir.Path(), m_dir / "fix/");
        EXPECT_FALSE(r.launcherReplaced);
        EXPECT_EQ(ReadText(m_dir / "Orvix.exe"), "old launcher");
        EXPECT_FALSE(std::filesystem::exists(m_dir / "Orvix.exe_"));
        // Its absence shows that the installed launcher was not moved aside for a file that fails
        // to verify.
        EXPECT_FALSE(std::filesystem::exists(m_dir / "TempOrvix.tmp"));
    }
}

// The installed launcher is started in place of the running process; having nothing
// left to install, it does not start itself again.
TEST_F(PendingLauncherFilesTest, NewLauncherIsStartedOnce) {
    // A shell script stands in for the new launcher. Each start appends a line to runs.txt, so
    // exactly one "started" means exactly one start.
    const std::string script = "#!/bin/sh\necho started >> " + (m_dir / "runs.txt") + "\n";
    WriteText(m_dir / "Orvix.exe_", script);
    List(Digest(script), "");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child gets to _exit(9) only if nothing was installed or the new launcher did not start,
    // while the script ends with 0. _exit also keeps the child from going on with the parent's
    // remaining tests.
    if (child == 0) {
        PendingInstallResult r = InstallPendingLauncherFiles(m_dir.Path(), m_dir / "fix/");
        char* argv[] = {const_cast<char*>("Orvix.exe"), nullptr};
        if (r.launcherReplaced) ReExecuteLauncher(m_dir.Path(), argv);
        _exit(9);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadText(m_dir / "runs.txt"), "started\n");
    EXPECT_EQ(ReadText(m_dir / "TempOrvix.tmp"), "old launcher");
}

TEST(LauncherListTest, PairsEndAtTheFirstEmptyNameLine) {
    CTempDir dir;
    WriteText(dir / "list.vck", "\\Orvix.exe\r\nabc\n/data\\ui.cfg\ndef\n\nXlater\nghi\n");
    CLauncherList list;
    ASSERT_TRUE(list.Load(dir / "list.vck"));
    ASSERT_EQ(list.Entries().size(), 2u);
    EXPECT_EQ(list.Entries()[0].name, "Orvix.exe");
    EXPECT_EQ(list.Entries()[0].digest, "abc");
    EXPECT_EQ(list.Entries()[1].name, "data\\ui.cfg");
    std::string digest;
    EXPECT_TRUE(list.Find("ORVIX.EXE", digest));
    EXPECT_EQ(digest, "abc");
    EXPECT_FALSE(list.Find("later", digest));

    // An over-long line counts with its first 1023 characters and keeps the pairs in step.
    WriteText(dir / "long.vck", "\\" + std::string(2000, 'n') + "\nd1\n\\b\nd2\n");
    // The same object is loaded again: two entries, not four, show that Load starts afresh.
    ASSERT_TRUE(list.Load(dir / "long.vck"));
    ASSERT_EQ(list.Entries().size(), 2u);
    // Of the 1023 characters kept, the leading backslash is dropped, which leaves 1022. The rest
    // of the line must be skipped, or it would be taken for the digest.
    EXPECT_EQ(list.Entries()[0].name.size(), 1022u);
    EXPECT_EQ(list.Entries()[1].digest, "d2");
    EXPECT_FALSE(list.Load(dir / "missing.vck"));
}

}  // namespace
