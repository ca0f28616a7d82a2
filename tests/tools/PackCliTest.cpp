// The command line of the built tool: exit codes, help, digests, the launcher list and
// an unpack that meets a damaged package.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "formats/MD5.h"
#include "tests/support/TempDir.h"
#include "tests/tools/PackRunner.h"
#include "tests/tools/ReleaseTree.h"
#include "tests/tools/TreeSnapshot.h"

namespace tools_test {
namespace {

using testing_support::CTempDir;
using testing_support::ReadText;
using testing_support::WriteText;

// An empty part is found in any text, so a row below that leaves a stream blank does not check
// that stream through this function.
bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(PackCli, ExitCodesAndMessages) {
    CTempDir dir;
    std::string game = dir / "game/", text = dir / "notes.txt";
    std::filesystem::create_directories(game);
    WriteText(text, "not a release file");
    struct Row {
        std::vector<std::string> args;
        int code;
        std::string out;  // expected in stdout
        std::string err;  // expected in stderr
    };
    const Row rows[] = {
        {{}, 2, "", "Usage: orvix-pack COMMAND"},
        {{"--help"}, 0, "Usage: orvix-pack COMMAND", ""},
        {{"help", "unpack"}, 0, "Usage: orvix-pack unpack", ""},
        {{"frobnicate"}, 2, "", "unknown command 'frobnicate'"},
        {{"build", "--help"}, 0, "Usage: orvix-pack build", ""},
        {{"launcher-list", "-h"}, 0, "Usage: orvix-pack launcher-list", ""},
        {{"inspect", "--help"}, 0, "'%' reads \"%25\"", ""},
        {{"compare", "--help"}, 0, "'%' reads \"%25\"", ""},
        {{"unpack", "--help"}, 0, "Usage: orvix-pack unpack", ""},
        {{"digest", "--help"}, 0, "Usage: orvix-pack digest", ""},
        {{"build", game}, 2, "", "needs GAME_DIR and OUT_DIR"},
        {{"build", game, dir / "o", "--package-size", "1023"}, 2, "", "--package-size takes"},
        {{"build", game, dir / "o", "--package-size", "64M"}, 2, "", "--package-size takes"},
        {{"build", game, dir / "o", "--package-folder", "../up"}, 2, "", "--package-folder"},
        {{"build", game, dir / "o", "--time", "4294967296"}, 2, "", "--time takes"},
        {{"build", game, dir / "o", "--level", "13"}, 2, "", "--level takes a number from 0 to 12"},
        {{"build", game, dir / "o", "--level", "-1"}, 2, "", "--level takes"},
        {{"build", dir / "missing", dir / "o"}, 1, "", "No such file or directory"},
        {{"inspect"}, 2, "", "needs one FILE"},
        {{"inspect", dir / "missing.fix"}, 1, "", "missing.fix: No such file or directory"},
        {{"inspect", game}, 1, "", "is a folder"},
        {{"inspect", text}, 1, "", "neither a catalogue nor a text table"},
        {{"compare", game, text, text}, 1, "", "not a catalogue"},
        {{"unpack", text, game, game}, 1, "", "not a catalogue"},
        {{"digest"}, 2, "", "needs at least one FILE"},
        {{"launcher-list", text}, 2, "", "needs --out FILE"},
        {{"keygen", "--help"}, 0, "Usage: orvix-pack keygen", ""},
        {{"sign", "--help"}, 0, "Usage: orvix-pack sign", ""},
        {{"help", "verify"}, 0, "Usage: orvix-pack verify", ""},
        {{"keygen"}, 2, "", "needs --out KEYFILE"},
        {{"keygen", "--out", dir / "k.pem", "extra"}, 2, "", "takes no positional"},
        {{"sign", game, "--number", "1"}, 2, "", "needs --key KEYFILE"},
        {{"sign", game, "--key", text}, 2, "", "needs --number N"},
        {{"sign", game, "--key", text, "--number", "0", "--ver", "1"}, 2, "", "--number takes"},
        {{"sign", game, "--key", text, "--number", "01x", "--ver", "1"}, 2, "", "--number takes"},
        {{"sign", game, "--key", text, "--number", "1"}, 2, "", "needs --ver VER"},
        {{"sign", game, "--key", text, "--number", "1", "--ver", std::string(32, 'v')},
         2,
         "",
         "longer than 31 bytes"},
        {{"sign", game, "--key", text, "--number", "1", "--ver", "1", "--expires", "0"},
         2,
         "",
         "--expires takes"},
        {{"sign", game, "--key", text, "--number", "1", "--ver", "1", "--key", text},
         2,
         "",
         "option '--key' given twice"},
        {{"sign", game, "--key", text, "--number", "1", "--server-list", dir / "missing.ini"},
         1,
         "",
         "missing.ini: cannot be read"},
        {{"sign", game, "--key", dir / "missing.pem", "--number", "1", "--ver", "1"},
         1,
         "",
         "missing.pem: No such file or directory"},
        {{"verify", game}, 2, "", "needs --public-key KEY"},
        {{"verify", game, "--public-key", "Zm9v"}, 2, "", "--public-key takes"},
        {{"verify", game, "--public-key", std::string(43, 'A') + "="},
         1,
         game + "Release.manifest: No such file or directory",
         ""},
    };
    for (const Row& row : rows) {
        std::string shown;
        for (const auto& a : row.args) shown += a + " ";
        SCOPED_TRACE(shown);
        CRunResult r = RunPack(row.args);
        EXPECT_EQ(r.m_nCode, row.code) << r.m_strErr;
        EXPECT_TRUE(Contains(r.m_strOut, row.out)) << r.m_strOut;
        EXPECT_TRUE(Contains(r.m_strErr, row.err)) << r.m_strErr;
        if (row.code == 0) {
            EXPECT_EQ(r.m_strErr, "");
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "o"));
}

TEST(PackCli, DigestPrintsMd5sumLines) {
    CTempDir dir;
    WriteText(dir / "abc.txt", "abc");
    WriteText(dir / "back\\slash.txt", "");
    // The missing file stands between two good ones: both of those still get their lines, and the
    // exit code turns to 1.
    CRunResult r = RunPack({"digest", dir / "abc.txt", dir / "missing", dir / "back\\slash.txt"});
    EXPECT_EQ(r.m_nCode, 1);
    // As md5sum does, a name that contains a backslash gets it doubled, and its line starts with a
    // backslash. The division binds tighter than the plus, so "abc.txt\n" is joined to the folder
    // first.
    EXPECT_EQ(r.m_strOut, "900150983cd24fb0d6963f7d28e17f72  " + dir / "abc.txt\n" +
                              "\\d41d8cd98f00b204e9800998ecf8427e  " + dir.Path() +
                              "back\\\\slash.txt\n");
    EXPECT_TRUE(Contains(r.m_strErr, dir / "missing: No such file or directory"));
}

// Many files are hashed side by side; lines and errors still come in the order the
// files were named, also when the first ones are the largest and end last.
TEST(PackCli, DigestsOfManyFilesComeInTheirOrder) {
    CTempDir dir;
    std::vector<std::string> args = {"digest"};
    std::string expected;
    for (int i = 0; i < 60; ++i) {
        std::string path = dir / ("f" + std::to_string(i));
        // Number 45 is a folder and number 30 is not created at all, but both paths are still
        // passed as arguments, so two errors fall among 58 good lines.
        if (i == 45) {
            std::filesystem::create_directories(path);
        } else if (i != 30) {
            // Sizes fall from 1200000 bytes for f0 to 20000 for f59, so the later files tend to be
            // hashed first.
            WriteText(path, std::string(size_t(60 - i) * 20000, static_cast<char>(i)));
            expected += GetFileMD5(path) + "  " + path + "\n";
        }
        args.push_back(path);
    }
    CRunResult r = RunPack(args);
    EXPECT_EQ(r.m_nCode, 1);
    EXPECT_EQ(r.m_strOut, expected);
    size_t missing = r.m_strErr.find(dir / "f30: No such file or directory");
    size_t folder = r.m_strErr.find(dir / "f45: is a folder");
    ASSERT_NE(missing, std::string::npos) << r.m_strErr;
    ASSERT_NE(folder, std::string::npos) << r.m_strErr;
    // The order of the errors follows the arguments too: 30 comes before 45.
    EXPECT_LT(missing, folder);
}

TEST(PackCli, LauncherListNamesEachFileOnceByItsBaseName) {
    CTempDir dir;
    std::filesystem::create_directories(dir / "bin");
    WriteText(dir / "bin/Orvix.exe", "abc");
    WriteText(dir / "Interface.dll", "");
    WriteText(dir / "orvix.EXE", "other");
    std::string list = dir / "OrvexVersionCheck.vck";

    CRunResult ok =
        RunPack({"launcher-list", dir / "bin/Orvix.exe", dir / "Interface.dll", "--out", list});
    ASSERT_EQ(ok.m_nCode, 0) << ok.m_strErr;
    // An entry is a backslash with the base name, then the digest on a line of its own; the "bin/"
    // of the first argument is dropped.
    EXPECT_EQ(ReadText(list),
              "\\Orvix.exe\n900150983cd24fb0d6963f7d28e17f72\n"
              "\\Interface.dll\nd41d8cd98f00b204e9800998ecf8427e\n");

    // Two names for one file in the launcher's folder: refused, the list stays.
    CRunResult twice =
        RunPack({"launcher-list", dir / "bin/Orvix.exe", dir / "orvix.EXE", "--out", list});
    // The names differ only in case and lie in different folders, so the check compares base names
    // without regard to case.
    EXPECT_EQ(twice.m_nCode, 1);
    EXPECT_TRUE(Contains(twice.m_strErr, "a file named 'orvix.EXE' is listed already"));
    CRunResult missing = RunPack({"launcher-list", dir / "nothing.dll", "--out", list});
    EXPECT_EQ(missing.m_nCode, 1);
    // Neither failed command named Interface.dll, so finding it here proves that the list of the
    // first run was not replaced.
    EXPECT_TRUE(Contains(ReadText(list), "\\Interface.dll\n"));
}

// Gives the permission bits together with setuid, setgid and sticky, or 0 when the file cannot be
// examined, so a file that was not unpacked fails the comparisons below.
mode_t ModeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A first unpack makes the programs of the release executable and nothing else; an
// unpack over an installation keeps the bits the installed files have.
TEST(PackCli, UnpackGivesProgramsTheirExecuteBits) {
    CTempDir dir;
    const std::string game = dir / "game/", out = dir / "out/", inst = dir / "inst/";
    std::filesystem::create_directories(game + "bin");
    WriteText(game + "Skyvault.exe", "#!/bin/sh\nexit 0\n");
    WriteText(game + "bin/tool", std::string("\x7f"
                                             "ELF\x02\x01\x01",
                                             7) +
                                     "code");
    WriteText(game + "readme.txt", "text");
    ASSERT_EQ(RunPack({"build", game, out, "--time", kReleaseTime}).m_nCode, 0);

    const mode_t mask = umask(0);
    umask(mask);
    CRunResult first = RunPack({"unpack", out + "Compress.fix", out + "pack", inst});
    ASSERT_EQ(first.m_nCode, 0) << first.m_strErr;
    EXPECT_EQ(ModeOf(inst + "Skyvault.exe"), 0777 & ~mask);
    EXPECT_EQ(ModeOf(inst + "bin/tool"), 0777 & ~mask);
    EXPECT_EQ(ModeOf(inst + "readme.txt"), 0666 & ~mask);

    ASSERT_EQ(chmod((inst + "Skyvault.exe").c_str(), 0700), 0);
    ASSERT_EQ(chmod((inst + "readme.txt").c_str(), 0604), 0);
    CRunResult again = RunPack({"unpack", out + "Compress.fix", out + "pack", inst});
    ASSERT_EQ(again.m_nCode, 0) << again.m_strErr;
    EXPECT_EQ(ModeOf(inst + "Skyvault.exe"), 0700u);
    EXPECT_EQ(ModeOf(inst + "readme.txt"), 0604u);
    EXPECT_EQ(ReadText(inst + "Skyvault.exe"), "#!/bin/sh\nexit 0\n");
}

TEST(PackCli, UnpackOfADamagedPackageFailsAndLosesNothing) {
    CTempDir dir;
    std::string game = dir / "game/", out = dir / "out/", inst = dir / "inst/";
    MakeReleaseTree(game);
    // The package size must be small enough for the tree to fill at least three packages, which is
    // checked below.
    ASSERT_EQ(RunPack({"build", game, out, "--package-size", kPackageSize, "--time", kReleaseTime})
                  .m_nCode,
              0);
    // This first unpack must succeed: it makes the intact installation that the damaged one is
    // later run against.
    ASSERT_EQ(RunPack({"unpack", out + "Compress.fix", out + "pack", inst}).m_nCode, 0);

    // The big file's second part is the first run of the second package.
    std::vector<std::string> packages;
    for (const auto& e : std::filesystem::directory_iterator(out + "pack"))
        packages.push_back(e.path().filename().string());
    // directory_iterator promises no order. Names start with "pack" and a four-digit number, so
    // sorting puts the packages in the order they were written and index 1 is the second.
    std::sort(packages.begin(), packages.end());
    ASSERT_GE(packages.size(), 3u);
    std::string damaged = out + "pack/" + packages[1];
    std::string bytes = ReadText(damaged);
    // XOR with a value other than zero changes each of these 100 bytes and leaves the length
    // alone, so the damage is in the contents and not a short file.
    for (size_t i = 100; i < 200; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    WriteText(damaged, bytes);
    // Taken after the good unpack and before the failing one, so it holds the state that must
    // survive.
    CTreeSnapshot installed = SnapshotTree(inst);

    CRunResult r = RunPack({"unpack", out + "Compress.fix", out + "pack", inst});
    EXPECT_EQ(r.m_nCode, 1);
    EXPECT_TRUE(Contains(r.m_strErr, "orvix-pack: " + packages[1] + " Uncompress Error\n"))
        << r.m_strErr;
    EXPECT_TRUE(Contains(r.m_strErr, " Wrong Formatted CompressFile")) << r.m_strErr;
    // The publisher's package stays as it was; the installed file is not cut short.
    EXPECT_EQ(ReadText(damaged), bytes);
    // The comparison covers the whole tree, so files other than the one with the damaged part must
    // be unchanged as well.
    EXPECT_EQ(SnapshotTree(inst), installed);
}

}  // namespace
}  // namespace tools_test
